#include "SpeechRecognizer.h"

#include "SpeechRecognitionRequest.h"
#include "SpeechRecognitionTask.h"

#include "platform/Log.h"

#include <QLocale>

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::make(const QString &localeIdentifier)
{
    const QLocale locale(localeIdentifier);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return nullptr;
    if (const auto name = PocketSphinxModel::modelName(locale)) {
        if (auto model = PocketSphinxModel::find(*name))
            return std::unique_ptr<SpeechRecognizer>(new SpeechRecognizer(localeIdentifier, *name, std::move(model)));
    }
    const QString &fallback = PocketSphinxModel::fallbackName;
    auto model = PocketSphinxModel::find(fallback);
    if (model && locale.language() != QLocale::English)
        Log::write(QStringLiteral("ℹ️ SpeechRecognizer: No speech model for %1 is installed; recognising with %2")
                       .arg(localeIdentifier, fallback));
    return std::unique_ptr<SpeechRecognizer>(new SpeechRecognizer(localeIdentifier, fallback, std::move(model)));
}

SpeechRecognizer::SpeechRecognizer(QString localeIdentifier, QString modelName, std::optional<PocketSphinxModel> model)
    : m_localeIdentifier(std::move(localeIdentifier))
    , m_modelName(std::move(modelName))
    , m_model(std::move(model))
{
}

std::unique_ptr<SpeechRecognitionTask> SpeechRecognizer::recognitionTask(SpeechRecognitionRequest &request,
                                                                         const QObject *context,
                                                                         SpeechRecognitionEngine::Handler handler) const
{
    // Without the model the engine reports that it cannot load it.
    const PocketSphinxModel model = m_model.value_or(PocketSphinxModel{m_modelName, {}, {}, {}});
    request.m_task = SpeechRecognitionEngine::shared().start(model, request.shouldReportPartialResults, context,
                                                             std::move(handler));
    return std::make_unique<SpeechRecognitionTask>(request.m_task);
}
