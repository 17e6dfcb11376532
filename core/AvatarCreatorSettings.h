#pragma once

#include "AvatarCreatorConfig.h"

#include <QObject>
#include <QSettings>
#include <QUrl>

#include <optional>

// The signed-in user's settings store: publishes its whole record `config`.
// Made from a configuration whose persisted fields are then overridden by
// the values stored under the current user's keys ("maxAvatarHeight",
// "avatarLanguage", "minFrames", "dynamicFrameRate", "renderQuality",
// "speechRate", each through userScopedKey). The setters change, persist
// and log a value only when it differs. Main thread only.
class AvatarCreatorSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AvatarCreatorConfig config READ config NOTIFY configChanged)

public:
    explicit AvatarCreatorSettings(const AvatarCreatorConfig &config = {}, QObject *parent = nullptr);

    const AvatarCreatorConfig &config() const { return m_config; }

    Q_INVOKABLE void setMaxAvatarHeight(double height);
    Q_INVOKABLE void setMinFrames(qint64 frames);
    Q_INVOKABLE void setDynamicFrameRate(bool enabled);
    // Also posts "RenderQualityChanged" with "quality".
    Q_INVOKABLE void setRenderQuality(RenderQualityMode mode);
    // Also posts "SpeechRateChanged" with "rate".
    Q_INVOKABLE void setSpeechRate(float rate);
    // In memory only.
    Q_INVOKABLE void setEditingAvatarId(const QString &avatarId);
    Q_INVOKABLE void clearEditingAvatarId();

    // The creator page for the current configuration, or nothing when no
    // valid address results. The token argument, else the configuration's
    // loginToken, is sent when not empty.
    std::optional<QUrl> avatarCreatorURL(const std::optional<QString> &token = std::nullopt) const;

Q_SIGNALS:
    void configChanged();

private:
    void load();
    void publish(const AvatarCreatorConfig &config);
    // Sets, publishes, persists and logs a changed field; false when unchanged.
    template<typename T>
    bool change(T AvatarCreatorConfig::*field, const T &value, const QString &key, const QVariant &stored,
                const QString &logLine);

    AvatarCreatorConfig m_config;
    QSettings m_defaults;
};
