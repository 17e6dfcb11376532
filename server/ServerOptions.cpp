/*
 * Builds ServerOptions from the command line, and supplies the usage text and the default data
 * folder. fromArguments reads the list in order. --quiet is the only option without a value; every
 * other name takes the argument after it, whatever that looks like. The first problem stops the
 * reading, sets its text in `error` when one is given, and returns no options. A later option
 * overwrites an earlier one, except --fault, whose rules add up in order.
 */
#include "ServerOptions.h"

#include <QStandardPaths>

#include <algorithm>

namespace {
// A letter, then letters, digits, "+", "-" or ".".
bool isSchemeName(const QString &text)
{
    // QChar::isLetter accepts letters beyond ASCII, so the second test limits the first character
    // to ASCII. An empty text is refused.
    if (text.isEmpty() || !text.front().isLetter() || text.front().unicode() > 127)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '+' || u == '-'
               || u == '.';
    });
}
} // namespace

QString ServerOptions::defaultDataPath()
{
    // The folder name is appended to the platform's generic writable data location.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/murrowvane-server");
}

QString ServerOptions::usage()
{
    return QStringLiteral(
        "Usage: murrowvane-server [options]\n"
        "  --port N                    port to listen on (0: pick a free one and print it); default 8765\n"
        "  --listen ADDRESS            address to listen on; default 127.0.0.1\n"
        "  --data DIR                  database and avatar files; default ~/.local/share/murrowvane-server\n"
        "  --avatar-templates DIR      feminine.glb / masculine.glb (+ .png) copied by the creator's Export\n"
        "  --access-token-lifetime S   access-token lifetime in seconds; default 3600\n"
        "  --refresh-rotation on|off   issue a new refresh token on each refresh; default on\n"
        "  --chunk-interval MS         pause between streamed reply chunks; default 100\n"
        "  --update-version V          version offered by /updates/appcast.json; default this build's\n"
        "  --callback-scheme S         scheme of the application's sign-in callback; default murrowvane\n"
        "  --fault RULE                make a route fail: \"[METHOD ]PATH[*]=500|401|drop[:COUNT]\"\n"
        "  --quiet                     no request log lines\n");
}

std::optional<ServerOptions> ServerOptions::fromArguments(const QStringList &arguments, QString *error)
{
    ServerOptions options;
    const auto fail = [&](const QString &text) -> std::optional<ServerOptions> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &name = arguments.at(i);
        if (name == QLatin1String("--quiet")) {
            options.logRequests = false;
            continue;
        }
        // This check comes before the name is looked up. So a lone "--bogus" at the end reports
        // that it needs a value, not that it is unknown.
        if (i + 1 >= arguments.size())
            return fail(QStringLiteral("%1 needs a value").arg(name));
        // The value is taken as it is: "--data --quiet" sets the data path to "--quiet".
        const QString value = arguments.at(++i);
        bool ok = true;
        if (name == QLatin1String("--port")) {
            // toUInt refuses signs and non-digits, and the bound refuses 65536 and above. 0 is
            // accepted.
            const uint port = value.toUInt(&ok);
            if (!ok || port > 65535)
                return fail(QStringLiteral("--port: not a port number: %1").arg(value));
            options.port = quint16(port);
        } else if (name == QLatin1String("--listen")) {
            if (!options.listenAddress.setAddress(value))
                return fail(QStringLiteral("--listen: not an address: %1").arg(value));
        } else if (name == QLatin1String("--data")) {
            options.dataPath = value;
        } else if (name == QLatin1String("--avatar-templates")) {
            options.avatarTemplatesPath = value;
        } else if (name == QLatin1String("--access-token-lifetime")) {
            // The lifetime is in seconds and must be at least 1; "0" and "-5" fail.
            options.accessTokenLifetime = value.toLongLong(&ok);
            if (!ok || options.accessTokenLifetime < 1)
                return fail(QStringLiteral("--access-token-lifetime: not a positive number: %1").arg(value));
        } else if (name == QLatin1String("--refresh-rotation")) {
            // The check is case-sensitive: "On" is refused.
            if (value != QLatin1String("on") && value != QLatin1String("off"))
                return fail(QStringLiteral("--refresh-rotation: on or off"));
            options.refreshRotation = value == QLatin1String("on");
        } else if (name == QLatin1String("--chunk-interval")) {
            options.chunkIntervalMs = value.toInt(&ok);
            // 0 is accepted; negative numbers and non-numbers are refused.
            if (!ok || options.chunkIntervalMs < 0)
                return fail(QStringLiteral("--chunk-interval: not a number of milliseconds: %1").arg(value));
        } else if (name == QLatin1String("--update-version")) {
            options.updateVersion = value;
        } else if (name == QLatin1String("--callback-scheme")) {
            if (!isSchemeName(value))
                return fail(QStringLiteral("--callback-scheme: not a URL scheme: %1").arg(value));
            // The scheme is stored in lower case, so "MyApp" becomes "myapp".
            options.callbackScheme = value.toLower();
        } else if (name == QLatin1String("--fault")) {
            const auto rule = FaultRule::parse(value);
            // A rule that FaultRule::parse does not accept stops the reading, with the rule's text
            // in the error.
            if (!rule)
                return fail(QStringLiteral("--fault: not a rule: %1").arg(value));
            options.faults.append(*rule);
        } else {
            return fail(QStringLiteral("unknown option: %1").arg(name));
        }
    }
    return options;
}
