#pragma once

#include <QByteArray>
#include <QLatin1StringView>

#include <array>
#include <utility>

// One avatar's runtime switches as the backend keeps them: which of its
// conversation features apply to that avatar. The reply of reading and of
// updating "/avatar-settings/{avatar id}"; every key is required.
struct AvatarSettingsResponse
{
    qint64 avatar_id = 0;
    bool use_persona_profile = true;
    bool use_dynamic_tone = true;
    bool use_relationships = true;
    bool use_memory = false;
    bool use_topic_blocking = true;
    bool use_auto_evaluation = true;

    using Switch = bool AvatarSettingsResponse::*;
    // The six switches with their JSON keys, in the wire's order.
    static const std::array<std::pair<QLatin1StringView, Switch>, 6> &switches();

    // Throws DecodingError when a key is missing, null or of another type.
    static AvatarSettingsResponse decode(const QByteArray &json);
    // All seven keys.
    QByteArray encode() const;
    bool operator==(const AvatarSettingsResponse &) const = default;
};
