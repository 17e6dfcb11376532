#pragma once

#include "PocketSphinxModel.h"
#include "SpeechRecognitionEngine.h"

#include <QString>

#include <memory>
#include <optional>

class SpeechRecognitionRequest;
class SpeechRecognitionTask;

// A speech recogniser for one locale. It can be made for the languages that
// have a PocketSphinx model, and is available when that model is installed.
class SpeechRecognizer
{
public:
    // Nothing for an identifier that names no language, or a language
    // without a model.
    static std::unique_ptr<SpeechRecognizer> make(const QString &localeIdentifier);

    const QString &localeIdentifier() const { return m_localeIdentifier; }
    bool isAvailable() const { return m_model.has_value(); }
    // The model it recognises with ("en-us", "de").
    const QString &modelName() const { return m_modelName; }

    // Recognises the request's audio; `handler` runs on the main thread while
    // `context` lives (see SpeechRecognitionEngine::start). A recogniser
    // that is not available reports an error.
    std::unique_ptr<SpeechRecognitionTask> recognitionTask(SpeechRecognitionRequest &request,
                                                           const QObject *context,
                                                           SpeechRecognitionEngine::Handler handler) const;

private:
    SpeechRecognizer(QString localeIdentifier, QString modelName, std::optional<PocketSphinxModel> model);

    QString m_localeIdentifier;
    QString m_modelName;
    std::optional<PocketSphinxModel> m_model;
};
