#include "SpeechRecognizer.h"

#include "SpeechRecognitionRequest.h"
#include "SpeechRecognitionTask.h"

#include <QLocale>

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::make(const QString &localeIdentifier)
{
    const QLocale locale(localeIdentifier);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return nullptr;
    // A language nobody publishes a model for has no recogniser; one whose
    // model is not installed has one that is not available. Hearing it with
    // another language's model would send the user wrong words.
    const std::optional<QString> name = PocketSphinxModel::modelName(locale);
    if (!name)
        return nullptr;
    return std::unique_ptr<SpeechRecognizer>(new SpeechRecognizer(localeIdentifier, *name, PocketSphinxModel::find(*name)));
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
