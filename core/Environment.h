#pragma once

#include "platform/AppError.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// A configuration lookup that failed.
class EnvironmentError : public AppError
{
public:
    enum class Kind { missingKey, invalidValue, invalidURL };

    EnvironmentError(Kind kind, QString value);
    Kind kind() const { return m_kind; }
    // The key's text (missingKey) or the offending value.
    const QString &value() const { return m_value; }

private:
    Kind m_kind;
    QString m_value;
};

// The build-time configuration: the CMake cache values compiled into the
// application as the resource ":/Murrowvane/Core/Configuration.json".
// Every reader goes through one accessor per key; a failure there is fatal,
// since these values are part of the build, not of the user's data.
class Environment
{
    Q_GADGET

public:
    enum class Key {
        API_BASE_URL,
        OAUTH_CALLBACK_SCHEME,
        NODE_MIN_VERSION,
        NODE_ARM64_TARBALL_URL,
        NODE_X86_64_TARBALL_URL,
        NODE_ARM64_TARBALL_SHA256,
        NODE_X86_64_TARBALL_SHA256,
        TELEMETRY_APP_ID,
        TELEMETRY_ENDPOINT_URL,
        AVATAR_SERVICE_API_URL,
        AVATAR_MODELS_BASE_URL,
        AVATAR_CREATOR_BASE_URL,
        UPDATE_FEED_URL,
    };
    Q_ENUM(Key)

    static QString keyText(Key key);

    // The key's value when it is a non-empty text without "$(" (an
    // unexpanded build setting); else the default; else throws missingKey.
    static QString value(Key key, const std::optional<QString> &defaultValue = std::nullopt);
    // The same rule over a given key/value table.
    static QString lookup(const QJsonObject &values, Key key, const std::optional<QString> &defaultValue);

    // The base addresses come without a trailing "/", whatever is configured.
    static QString apiBaseURL();
    static QString oauthCallbackScheme();
    static QString nodeMinVersion();
    static QUrl nodeArm64TarballURL();
    static QUrl nodeX86_64TarballURL();
    // The archives' SHA-256 digests (64 hex digits); the defaults are those
    // of the default archives.
    static QString nodeArm64TarballSHA256();
    static QString nodeX86_64TarballSHA256();
    static QString telemetryAppID();
    // Empty: analytics off.
    static QString telemetryEndpointURL();
    static QString avatarServiceAPIURL();
    static QString avatarModelsBaseURL();
    // May hold "{subdomain}".
    static QString avatarCreatorBaseURL();
    static QString updateFeedURL();

    // The compiled table, or the one set for a test.
    static QJsonObject values();
    // Replaces the compiled table until called with nothing.
    static void setValuesForTesting(const std::optional<QJsonObject> &values);

    // Throws invalidURL with the text when it is not a URL.
    static QUrl url(const QString &text);
};
