#pragma once

#include <QByteArray>

#include <optional>

// The body of PUT "/avatar-settings/{avatar id}": the switches to set. A
// switch without a value is left out of the JSON, so the backend keeps it.
struct AvatarSettingsUpdateRequest
{
    std::optional<bool> use_persona_profile;
    std::optional<bool> use_dynamic_tone;
    std::optional<bool> use_relationships;
    std::optional<bool> use_memory;
    std::optional<bool> use_topic_blocking;
    std::optional<bool> use_auto_evaluation;

    QByteArray encode() const;
    // Any key may be absent; throws DecodingError for one of another type.
    static AvatarSettingsUpdateRequest decode(const QByteArray &json);
    bool operator==(const AvatarSettingsUpdateRequest &) const = default;

private:
    using Switch = std::optional<bool> AvatarSettingsUpdateRequest::*;
    // In the order of AvatarSettingsResponse::switches().
    static const Switch fields[6];
};
