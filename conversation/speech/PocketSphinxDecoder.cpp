/*
 * Wraps one PocketSphinx decoder. The constructor builds a configuration from the model's three
 * paths and makes the decoder from it. startUtterance, process and endUtterance bracket each
 * utterance. The destructor ends any open utterance before freeing the decoder and then the
 * configuration.
 */
#include "PocketSphinxDecoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

PocketSphinxDecoder::PocketSphinxDecoder(const PocketSphinxModel &model)
{
    // The library's own chatter stays off the application's console.
    err_set_logfp(nullptr);
    // Kept in locals so that their C strings stay valid for the whole cmd_ln_init call.
    const QByteArray hmm = model.acousticModel.toLocal8Bit();
    const QByteArray lm = model.languageModel.toLocal8Bit();
    const QByteArray dict = model.dictionary.toLocal8Bit();
    const QByteArray rate = QByteArray::number(sampleRate);
    m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                           dict.constData(), "-samprate", rate.constData(), "-logfn", "/dev/null", nullptr);
    // When the configuration fails, both pointers stay null: isValid() is false, and every other
    // method does nothing or returns empty.
    if (m_config)
        m_decoder = ps_init(m_config);
}

PocketSphinxDecoder::~PocketSphinxDecoder()
{
    if (m_decoder) {
        if (m_inUtterance)
            ps_end_utt(m_decoder);
        ps_free(m_decoder);
    }
    if (m_config)
        cmd_ln_free_r(m_config);
}

bool PocketSphinxDecoder::startUtterance()
{
    if (!m_decoder)
        return false;
    // Starting while an utterance is open ends it first, so each start begins a fresh one.
    if (m_inUtterance)
        endUtterance();
    m_inUtterance = ps_start_utt(m_decoder) >= 0;
    return m_inUtterance;
}

void PocketSphinxDecoder::process(const qint16 *samples, std::size_t count)
{
    // Audio that arrives outside an utterance, or an empty batch, is dropped.
    if (m_inUtterance && count > 0)
        ps_process_raw(m_decoder, samples, count, FALSE, FALSE);
}

QString PocketSphinxDecoder::hypothesis()
{
    if (!m_decoder)
        return {};
    int32 score = 0;
    const char *text = ps_get_hyp(m_decoder, &score);
    return text ? QString::fromUtf8(text) : QString();
}

void PocketSphinxDecoder::endUtterance()
{
    if (m_inUtterance)
        ps_end_utt(m_decoder);
    m_inUtterance = false;
}
