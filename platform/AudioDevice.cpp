/*
 * A device built with an empty id still counts as null.
 */
#include "AudioDevice.h"

#include <utility>

AudioDevice::AudioDevice(QByteArray id, QString description, int sampleRate, int channelCount)
    : m_id(std::move(id))
    , m_description(std::move(description))
    , m_sampleRate(sampleRate)
    , m_channelCount(channelCount)
{
}
