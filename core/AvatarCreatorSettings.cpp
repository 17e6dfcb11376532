/*
 * Keeps the creator page and desktop settings as one record, starting from the configuration
 * passed in and overlaid with the values stored for the active user. Each setter copies the
 * record, changes one field, publishes it with configChanged, writes the value under the
 * user-scoped key and logs it. Render quality and speech rate also post an event bus notice. The
 * editing avatar id is only published, not written to the store. avatarCreatorURL turns the
 * current record into the creator page address.
 */
#include "AvatarCreatorSettings.h"

#include "ActiveUser.h"
#include "Environment.h"
#include "SpeechRate.h"

#include "platform/EventBus.h"
#include "platform/Log.h"
#include "platform/UrlText.h"

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

AvatarCreatorSettings::AvatarCreatorSettings(const AvatarCreatorConfig &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
{
    // Stored values are read under the keys of the user active at construction.
    load();
}

void AvatarCreatorSettings::load()
{
    // A stored value of the wrong type or out of range is passed over: the
    // configuration's value stays.
    const double height = m_defaults.value(userScopedKey(QStringLiteral("maxAvatarHeight"))).toDouble();
    // A missing or non-numeric value reads as 0, so it is passed over, as is a negative one.
    if (height > 0) {
        m_config.maxAvatarHeight = height;
        Log::write(QStringLiteral("📂 Loaded saved avatar height: %1").arg(height));
    }
    const QVariant language = m_defaults.value(userScopedKey(QStringLiteral("avatarLanguage")));
    if (language.isValid()) {
        // A raw value that Language does not recognise leaves the configured language.
        if (auto stored = Language::fromRawValue(language.toString())) {
            m_config.language = *stored;
            Log::write(QStringLiteral("📂 Loaded saved language: ") + stored->rawValue());
        }
    }
    const qint64 frames = m_defaults.value(userScopedKey(QStringLiteral("minFrames"))).toLongLong();
    // A missing key reads as 0, below the minimum of 1, so the default stays.
    if (frames >= 1) {
        m_config.minFrames = frames;
        Log::write(QStringLiteral("📂 Loaded saved min frames: %1").arg(frames));
    }
    const QString dynamicKey = userScopedKey(QStringLiteral("dynamicFrameRate"));
    // The key is checked first, because a missing value would read as false and override a default
    // of true.
    if (m_defaults.contains(dynamicKey)) {
        m_config.dynamicFrameRate = m_defaults.value(dynamicKey).toBool();
        Log::write(QStringLiteral("📂 Loaded saved dynamic frame rate: ") + boolText(m_config.dynamicFrameRate));
    }
    if (auto quality = RenderQualityMode::fromRawValue(
            m_defaults.value(userScopedKey(QStringLiteral("renderQuality"))).toString())) {
        m_config.renderQuality = *quality;
        Log::write(QStringLiteral("📂 Loaded saved render quality: ") + quality->rawValue());
    }
    // The store itself is handed to SpeechRate::stored, which decides what counts as a saved rate.
    if (const std::optional<float> rate = SpeechRate::stored(m_defaults)) {
        m_config.speechRate = *rate;
        Log::write(QStringLiteral("📂 Loaded saved speech rate: %1").arg(*rate));
    }
}

void AvatarCreatorSettings::publish(const AvatarCreatorConfig &config)
{
    // The whole record is replaced before the signal, so listeners read the new values.
    m_config = config;
    Q_EMIT configChanged();
}

template<typename T>
bool AvatarCreatorSettings::change(T AvatarCreatorConfig::*field, const T &value, const QString &key,
                                   const QVariant &stored, const QString &logLine)
{
    // An unchanged value publishes, writes and logs nothing, and the answer false tells the caller
    // to post no event.
    if (m_config.*field == value)
        return false;
    AvatarCreatorConfig next = m_config;
    next.*field = value;
    publish(next);
    // The stored form may differ from the field: render quality is written as its raw string.
    m_defaults.setValue(userScopedKey(key), stored);
    Log::write(logLine);
    return true;
}

void AvatarCreatorSettings::setMaxAvatarHeight(double height)
{
    change(&AvatarCreatorConfig::maxAvatarHeight, height, QStringLiteral("maxAvatarHeight"), height,
           QStringLiteral("💾 Saved avatar height: %1").arg(height));
}

void AvatarCreatorSettings::setMinFrames(qint64 frames)
{
    change(&AvatarCreatorConfig::minFrames, frames, QStringLiteral("minFrames"), frames,
           QStringLiteral("💾 Saved min frames: %1").arg(frames));
}

void AvatarCreatorSettings::setDynamicFrameRate(bool enabled)
{
    change(&AvatarCreatorConfig::dynamicFrameRate, enabled, QStringLiteral("dynamicFrameRate"), enabled,
           QStringLiteral("💾 Saved dynamic frame rate: ") + boolText(enabled));
}

void AvatarCreatorSettings::setRenderQuality(RenderQualityMode mode)
{
    // The bus event is posted only when the mode actually changed.
    if (change(&AvatarCreatorConfig::renderQuality, mode, QStringLiteral("renderQuality"), mode.rawValue(),
               QStringLiteral("💾 Saved render quality: ") + mode.rawValue()))
        EventBus::shared().post(BusEvents::RenderQualityChanged, nullptr,
                                {{QStringLiteral("quality"), QVariant::fromValue(mode)}});
}

void AvatarCreatorSettings::setSpeechRate(float rate)
{
    if (change(&AvatarCreatorConfig::speechRate, rate, QStringLiteral("speechRate"), rate,
               QStringLiteral("💾 Saved speech rate: %1").arg(rate)))
        EventBus::shared().post(BusEvents::SpeechRateChanged, nullptr, {{QStringLiteral("rate"), QVariant(rate)}});
}

void AvatarCreatorSettings::setEditingAvatarId(const QString &avatarId)
{
    // An empty id differs from no id, so setting "" when none is set still publishes.
    if (m_config.editingAvatarId == avatarId)
        return;
    AvatarCreatorConfig next = m_config;
    next.editingAvatarId = avatarId;
    publish(next);
}

void AvatarCreatorSettings::clearEditingAvatarId()
{
    if (!m_config.editingAvatarId)
        return;
    AvatarCreatorConfig next = m_config;
    next.editingAvatarId.reset();
    publish(next);
}

std::optional<QUrl> AvatarCreatorSettings::avatarCreatorURL(const std::optional<QString> &token) const
{
    QString text = Environment::avatarCreatorBaseURL();
    text.replace(QLatin1String("{subdomain}"), m_config.subdomain);
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    if (m_config.language != Language::DEFAULT)
        text += QLatin1String("en/");
    text += QLatin1String("avatar?frameApi");
    // A token that is passed in wins even when empty, which then leaves the URL without any token.
    const QString loginToken = token.value_or(m_config.loginToken);
    if (!loginToken.isEmpty())
        text += QLatin1String("&token=") + UrlText::encodedQueryValue(loginToken);
    // Quick start leaves out gender and body type entirely.
    if (m_config.quickStart) {
        text += QLatin1String("&quickStart");
    } else {
        if (m_config.gender != Gender::NONE)
            text += QLatin1String("&gender=") + m_config.gender.rawValue();
        if (m_config.bodyType == BodyType::SELECTABLE)
            text += QLatin1String("&selectBodyType");
        else
            text += QLatin1String("&bodyType=") + m_config.bodyType.rawValue();
    }
    // An empty editing id is treated as no id.
    if (m_config.editingAvatarId && !m_config.editingAvatarId->isEmpty()) {
        // A rejected id makes the whole URL fail, rather than producing one without the id.
        if (!UrlText::isSafeId(*m_config.editingAvatarId)) {
            Log::write(QStringLiteral("❌ AvatarCreatorSettings: Not an avatar id: ") + *m_config.editingAvatarId);
            return std::nullopt;
        }
        text += QLatin1String("&id=") + *m_config.editingAvatarId;
    }
    // A parse failure returns nothing; the log line then shows the raw text through Log::redacted.
    const std::optional<QUrl> url = UrlText::parse(text);
    Log::write(QStringLiteral("-> Webview URL: ") + Log::redacted(url.value_or(QUrl(text))));
    return url;
}
