#pragma once

#include "PocketSphinxModel.h"

#include <QString>

#include <cstddef>

struct ps_decoder_s;
struct cmd_ln_s;

// One PocketSphinx decoder over a model: 16 kHz mono 16-bit audio in,
// the best hypothesis out. Not thread-safe: one thread uses it.
class PocketSphinxDecoder
{
public:
    static constexpr int sampleRate = 16000;

    explicit PocketSphinxDecoder(const PocketSphinxModel &model);
    ~PocketSphinxDecoder();
    PocketSphinxDecoder(const PocketSphinxDecoder &) = delete;
    PocketSphinxDecoder &operator=(const PocketSphinxDecoder &) = delete;

    // Whether the model loaded.
    bool isValid() const { return m_decoder != nullptr; }

    bool startUtterance();
    void process(const qint16 *samples, std::size_t count);
    // The best hypothesis so far (or of the ended utterance).
    QString hypothesis();
    void endUtterance();
    bool isInUtterance() const { return m_inUtterance; }

private:
    cmd_ln_s *m_config = nullptr;
    ps_decoder_s *m_decoder = nullptr;
    bool m_inUtterance = false;
};
