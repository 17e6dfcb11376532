#include "SpeechPermissions.h"

#include "platform/SoundServer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QThreadPool>

namespace {
std::optional<SpeechPermissions::Answers> &testAnswers()
{
    static std::optional<SpeechPermissions::Answers> answers;
    return answers;
}
} // namespace

SpeechPermissions::MicrophoneStatus SpeechPermissions::microphoneStatus()
{
    if (testAnswers())
        return testAnswers()->microphoneStatus;
    SoundServer::connectOnMainThread();
    if (!QMediaDevices::audioInputs().isEmpty())
        return MicrophoneStatus::authorized;
    return SoundServer::isConnected() ? MicrophoneStatus::unavailable : MicrophoneStatus::soundServerLost;
}

void SpeechPermissions::requestMicrophoneAccess(std::function<void(bool granted)> answer)
{
    if (!testAnswers())
        SoundServer::connectOnMainThread();
    const bool granted = testAnswers() ? testAnswers()->microphoneGranted : !QMediaDevices::audioInputs().isEmpty();
    QThreadPool::globalInstance()->start([answer = std::move(answer), granted] { answer(granted); });
}

void SpeechPermissions::requestRecognitionAuthorization(std::function<void(int status)> answer)
{
    const int status = testAnswers() ? testAnswers()->recognitionStatus : authorized;
    QThreadPool::globalInstance()->start([answer = std::move(answer), status] { answer(status); });
}

void SpeechPermissions::setAnswersForTesting(std::optional<Answers> answers)
{
    testAnswers() = answers;
}
