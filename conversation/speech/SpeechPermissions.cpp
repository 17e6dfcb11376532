/*
 * Answers the speech permission questions from the sound server, or from fixed answers that tests
 * install. Once test answers are set, every call reads them and none reaches the sound server. The
 * two requests work out their answer on the calling thread and hand it to the callback on a global
 * thread pool thread.
 */
#include "SpeechPermissions.h"

#include "platform/SoundServer.h"

#include <QThreadPool>

namespace {
std::optional<SpeechPermissions::Answers> &testAnswers()
{
    // A function-local static, shared by every call in the process; std::nullopt means the real
    // sound server is asked.
    static std::optional<SpeechPermissions::Answers> answers;
    return answers;
}
} // namespace

void SpeechPermissions::whenMicrophoneKnown(QObject *context, std::function<void()> then)
{
    // With test answers, `then` runs at once, inside this call, rather than later on the main
    // thread.
    if (testAnswers())
        then();
    else
        SoundServer::whenSettled(context, std::move(then));
}

SpeechPermissions::MicrophoneStatus SpeechPermissions::microphoneStatus()
{
    if (testAnswers())
        return testAnswers()->microphoneStatus;
    if (!SoundServer::isConnected())
        return MicrophoneStatus::soundServerLost;
    return SoundServer::audioInputs().isEmpty() ? MicrophoneStatus::unavailable : MicrophoneStatus::authorized;
}

void SpeechPermissions::requestMicrophoneAccess(std::function<void(bool granted)> answer)
{
    // Without test answers, access counts as granted exactly when the sound server lists at least
    // one audio input.
    const bool granted = testAnswers() ? testAnswers()->microphoneGranted : !SoundServer::audioInputs().isEmpty();
    QThreadPool::globalInstance()->start([answer = std::move(answer), granted] { answer(granted); });
}

void SpeechPermissions::requestRecognitionAuthorization(std::function<void(int status)> answer)
{
    // Without test answers, recognition is always reported as authorized.
    const int status = testAnswers() ? testAnswers()->recognitionStatus : authorized;
    QThreadPool::globalInstance()->start([answer = std::move(answer), status] { answer(status); });
}

void SpeechPermissions::setAnswersForTesting(std::optional<Answers> answers)
{
    testAnswers() = answers;
}
