/*
 * Reads the command line into LaunchOptions in one pass that stops at the first error, and builds
 * the help text. Options are matched exactly, and any other argument that starts with '-' is an
 * error. Every remaining argument has to parse as a link through
 * InstanceChannel::urlsFromArguments.
 */
#include "LaunchOptions.h"

#include "InstanceChannel.h"

namespace {
const QString toolOption = QStringLiteral("--tool");
} // namespace

bool LaunchOptions::asksForHelp(const QStringList &arguments)
{
    // This checks the whole list with no parsing, so help is found even when other arguments would
    // be errors.
    return arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
}

LaunchOptions LaunchOptions::parse(const QStringList &arguments, const QStringList &toolNames)
{
    LaunchOptions options;
    for (qsizetype i = 0; i < arguments.size() && options.error.isEmpty(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.showHelp = true;
        } else if (argument == QLatin1String("--register-url-scheme")) {
            options.registerUrlScheme = true;
        } else if (argument == toolOption || argument.startsWith(toolOption + u'=')) {
            QString name;
            if (argument == toolOption) {
                if (i + 1 >= arguments.size()) {
                    options.error = QStringLiteral("--tool needs the name of a developer tool");
                    break;
                }
                // The next argument is taken as the name whatever it looks like, so "--tool
                // --help" asks for a tool called "--help".
                name = arguments[++i];
            } else {
                // "--tool=probe" gives "probe"; "--tool=" gives an empty name, which fails the
                // check against toolNames unless an empty name is listed there.
                name = argument.mid(toolOption.size() + 1);
            }
            if (!toolNames.contains(name)) {
                options.error = QStringLiteral("There is no developer tool called \"%1\". The tools are: %2")
                                    .arg(name, toolNames.isEmpty() ? QStringLiteral("(none)")
                                                                   : toolNames.join(QStringLiteral(", ")));
            } else if (options.tool && *options.tool != name) {
                options.error = QStringLiteral("--tool may be given once");
            } else {
                options.tool = name;
            }
        } else if (argument.startsWith(u'-')) {
            options.error = QStringLiteral("Unknown option %1").arg(argument);
        } else {
            // Each argument is checked on its own; one that is not a link sets the error, and
            // nothing is appended for it.
            const QList<QUrl> urls = InstanceChannel::urlsFromArguments({argument});
            if (urls.isEmpty())
                options.error = QStringLiteral("Not a link: %1").arg(argument);
            options.urls << urls;
        }
    }
    return options;
}

QString LaunchOptions::helpText(const QList<std::pair<QString, QString>> &tools)
{
    QString text = QStringLiteral(
        "Usage: murrowvane [options] [link...]\n"
        "A desktop companion: a 3D avatar on your desktop that talks with you.\n"
        "\n"
        "Options:\n"
        "  -h, --help               Show this help and end.\n"
        "  --register-url-scheme    Make this program the handler of murrowvane:// links and end.\n"
        "  --tool NAME              After the usual start-up, open a developer tool's window.\n"
        "\n"
        "Links (the browser's sign-in callback) go to the running instance when there is one.\n");
    if (!tools.isEmpty()) {
        text += QStringLiteral("\nDeveloper tools (--tool NAME):\n");
        // The names are padded to the widest one so the summaries line up: with "a" and "probe"
        // the width is 5, and "a" becomes "a    ".
        qsizetype width = 0;
        for (const auto &[name, summary] : tools)
            width = std::max(width, name.size());
        for (const auto &[name, summary] : tools)
            text += QStringLiteral("  %1  %2\n").arg(name.leftJustified(width), summary);
    }
    return text;
}
