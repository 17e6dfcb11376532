/*
 * Reads build-time settings from a JSON resource that is parsed once and cached, unless a test
 * table replaces it. Each public accessor runs value() inside required(), so an entry that is
 * missing or malformed ends the process through qFatal. The accessors then normalise: base
 * addresses lose trailing slashes, digests are checked and lower-cased, and archive addresses
 * become QUrl values.
 */
#include "Environment.h"

#include "platform/UrlText.h"

#include <QFile>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QRegularExpression>

namespace {
// Prefix of the default archive addresses; the two archive accessors append their file names.
const QString nodeDist = QStringLiteral("https://nodejs.org/dist/v24.11.1/");
// From the release's signed SHASUMS256.txt.
const QString nodeArm64Digest = QStringLiteral("0dc93ec5c798b0d347f068db6d205d03dea9a71765e6a53922b682b91265d71f");
const QString nodeX86_64Digest = QStringLiteral("58a5ff5cc8f2200e458bea22e329d5c1994aa1b111d499ca46ec2411d58239ca");

// A SHA-256 digest in hex, lower-cased; anything else is a configuration error.
QString digest(const QString &text)
{
    // Accepts either case: 64 upper-case hex digits pass and come back lower-cased, while 63
    // digits or a non-hex character throw invalidValue carrying the text.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    if (!hex.match(text).hasMatch())
        throw EnvironmentError(EnvironmentError::Kind::invalidValue, text);
    return text.toLower();
}

std::optional<QJsonObject> &testValues()
{
    // A function-local static, so the override exists on first use; an empty optional means the
    // compiled table is used.
    static std::optional<QJsonObject> values;
    return values;
}

QJsonObject compiledValues()
{
    QFile file(QStringLiteral(":/Murrowvane/Core/Configuration.json"));
    // A missing resource gives an empty table, as does unparsable JSON, so every key then takes
    // its default or fails as missing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString describe(EnvironmentError::Kind kind, const QString &value)
{
    switch (kind) {
    case EnvironmentError::Kind::missingKey:
        return QStringLiteral("Missing configuration key %1").arg(value);
    case EnvironmentError::Kind::invalidValue:
        return QStringLiteral("Invalid configuration value %1").arg(value);
    case EnvironmentError::Kind::invalidURL:
        return QStringLiteral("Configuration value is not a URL: %1").arg(value);
    }
    return {};
}

// Base addresses are joined with paths that start with "/": a configured
// trailing slash would double it ("//users/me").
QString withoutTrailingSlashes(QString address)
{
    // Removes every trailing slash, not just one: a value ending in "///" loses all three.
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

// Readers treat every configuration error as fatal.
template<typename Read>
auto required(Read read)
{
    // Only EnvironmentError is caught; qFatal does not return, so no value follows the catch.
    try {
        return read();
    } catch (const EnvironmentError &error) {
        qFatal("Environment: %s", error.what());
    }
}
} // namespace

EnvironmentError::EnvironmentError(Kind kind, QString value)
    : AppError(describe(kind, value))
    , m_kind(kind)
    , m_value(std::move(value))
{
}

QString Environment::keyText(Key key)
{
    // The enumerator's own name is the JSON key, e.g. Key::API_BASE_URL looks up "API_BASE_URL".
    return QString::fromLatin1(QMetaEnum::fromType<Key>().valueToKey(int(key)));
}

QJsonObject Environment::values()
{
    // Checked on every call, so setting or clearing the test table applies at once.
    if (testValues())
        return *testValues();
    static const QJsonObject compiled = compiledValues();
    return compiled;
}

void Environment::setValuesForTesting(const std::optional<QJsonObject> &values)
{
    testValues() = values;
}

QString Environment::lookup(const QJsonObject &values, Key key, const std::optional<QString> &defaultValue)
{
    const QJsonValue value = values.value(keyText(key));
    // An absent key or a non-string value such as a number counts as missing.
    if (value.isString()) {
        const QString text = value.toString();
        if (!text.isEmpty() && !text.contains(QLatin1String("$(")))
            return text;
    }
    // An empty default is still a default: telemetryEndpointURL() gets empty text instead of an
    // error.
    if (defaultValue)
        return *defaultValue;
    throw EnvironmentError(EnvironmentError::Kind::missingKey, keyText(key));
}

QString Environment::value(Key key, const std::optional<QString> &defaultValue)
{
    return lookup(values(), key, defaultValue);
}

QUrl Environment::url(const QString &text)
{
    if (auto parsed = UrlText::parse(text))
        return *parsed;
    throw EnvironmentError(EnvironmentError::Kind::invalidURL, text);
}

QString Environment::apiBaseURL()
{
    return required([] { return withoutTrailingSlashes(value(Key::API_BASE_URL)); });
}

QString Environment::oauthCallbackScheme()
{
    return required([] { return value(Key::OAUTH_CALLBACK_SCHEME, QStringLiteral("murrowvane")); });
}

QString Environment::nodeMinVersion()
{
    return required([] { return value(Key::NODE_MIN_VERSION, QStringLiteral("18.0.0")); });
}

QUrl Environment::nodeArm64TarballURL()
{
    return required([] {
        return url(value(Key::NODE_ARM64_TARBALL_URL, nodeDist + QStringLiteral("node-v24.11.1-linux-arm64.tar.gz")));
    });
}

QUrl Environment::nodeX86_64TarballURL()
{
    return required([] {
        return url(value(Key::NODE_X86_64_TARBALL_URL, nodeDist + QStringLiteral("node-v24.11.1-linux-x64.tar.gz")));
    });
}

QString Environment::nodeArm64TarballSHA256()
{
    return required([] { return digest(value(Key::NODE_ARM64_TARBALL_SHA256, nodeArm64Digest)); });
}

QString Environment::nodeX86_64TarballSHA256()
{
    return required([] { return digest(value(Key::NODE_X86_64_TARBALL_SHA256, nodeX86_64Digest)); });
}

QString Environment::telemetryAppID()
{
    // No default: an absent app ID is fatal.
    return required([] { return value(Key::TELEMETRY_APP_ID); });
}

QString Environment::telemetryEndpointURL()
{
    return required([] { return value(Key::TELEMETRY_ENDPOINT_URL, QString()); });
}

QString Environment::avatarServiceAPIURL()
{
    return required([] { return withoutTrailingSlashes(value(Key::AVATAR_SERVICE_API_URL)); });
}

QString Environment::avatarModelsBaseURL()
{
    return required([] { return withoutTrailingSlashes(value(Key::AVATAR_MODELS_BASE_URL)); });
}

QString Environment::avatarCreatorBaseURL()
{
    // Unlike the other base addresses, trailing slashes are kept.
    return required([] { return value(Key::AVATAR_CREATOR_BASE_URL); });
}

QString Environment::updateFeedURL()
{
    return required([] { return value(Key::UPDATE_FEED_URL); });
}
