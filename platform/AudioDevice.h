#pragma once

#include <QByteArray>
#include <QString>

// A speaker or a microphone as the sound server lists it: the name it goes
// by (its id), what it calls itself, and the rate and channels it runs at.
// A null device, with no id, stands for none.
class AudioDevice
{
public:
    AudioDevice() = default;
    AudioDevice(QByteArray id, QString description, int sampleRate, int channelCount);

    bool isNull() const { return m_id.isEmpty(); }
    const QByteArray &id() const { return m_id; }
    const QString &description() const { return m_description; }
    int sampleRate() const { return m_sampleRate; }
    int channelCount() const { return m_channelCount; }

    // One device, whatever it now says of itself.
    friend bool operator==(const AudioDevice &a, const AudioDevice &b) { return a.m_id == b.m_id; }

private:
    QByteArray m_id;
    QString m_description;
    int m_sampleRate = 0;
    int m_channelCount = 0;
};
