#include "ToolApplication.h"

#include "ToolCommandLine.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QStringList>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {
std::optional<QString> x11Problem(const QString &options)
{
    QString display = qEnvironmentVariable("DISPLAY");
    for (const QString &option : options.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (option.startsWith(QLatin1String("display=")))
            display = option.mid(8);
    }
    if (display.isEmpty())
        return QStringLiteral("no X11 display is named (DISPLAY)");
    // Asked for the screen, xcb also refuses one the server does not have,
    // on which Qt would abort as on a display it cannot reach.
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), &screen);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error == 0)
        return std::nullopt;
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN)
        return QStringLiteral("the X11 display \"%1\" has no screen %2").arg(display).arg(screen);
    return QStringLiteral("the X11 display \"%1\" cannot be reached").arg(display);
}

bool waylandPlatformInstalled()
{
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    for (const QString &folder : folders) {
        if (!QDir(folder + QStringLiteral("/platforms"))
                 .entryList({QStringLiteral("libqwayland*")}, QDir::Files)
                 .isEmpty())
            return true;
    }
    return false;
}

std::optional<QString> waylandProblem()
{
    if (!waylandPlatformInstalled())
        return QStringLiteral("Qt's Wayland platform is not installed");
    // As the Wayland client library finds its compositor's socket.
    const QString display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    const QString path = display.startsWith(QLatin1Char('/'))
                             ? display
                             : qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + display;
    const QByteArray encoded = path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bool reached = false;
    if (size_t(encoded.size()) < sizeof(address.sun_path)) {
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        reached = descriptor >= 0
                  && ::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
        if (descriptor >= 0)
            ::close(descriptor);
    }
    if (reached)
        return std::nullopt;
    return QStringLiteral("the Wayland display \"%1\" cannot be reached").arg(display);
}

// The platforms Qt tries when none is chosen: Wayland first in a Wayland
// session, then X11.
QString defaultPlatforms()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ? QStringLiteral("wayland;xcb")
                                                                                 : QStringLiteral("xcb");
}
} // namespace

ToolApplication::ToolApplication(int &argc, char **argv, WithoutDisplay withoutDisplay)
    : m_displayProblem(displayProblem())
{
    if (m_displayProblem && withoutDisplay == WithoutDisplay::DrawOffscreen) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_displayProblem.reset();
    }
    if (m_displayProblem)
        m_application = std::make_unique<QCoreApplication>(argc, argv);
    else
        m_application = std::make_unique<QGuiApplication>(argc, argv);
}

ToolApplication::~ToolApplication() = default;

std::optional<int> ToolApplication::requireDisplay() const
{
    if (!m_displayProblem)
        return std::nullopt;
    std::fprintf(stderr,
                 "%s: needs a display and has none: %s (see DISPLAY and QT_QPA_PLATFORM); on a machine without "
                 "one, run it through scripts/test-env\n",
                 qPrintable(ToolCommandLine::programName()), qPrintable(*m_displayProblem));
    return 1;
}

std::optional<QString> ToolApplication::displayProblem()
{
    QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (chosen.isEmpty())
        chosen = defaultPlatforms();
    // A list names platforms to try in turn, each with its own options
    // ("xcb:display=:1").
    QStringList problems;
    for (const QString &entry : chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString platform = entry.section(QLatin1Char(':'), 0, 0);
        const std::optional<QString> problem = platform == QLatin1String("xcb") ? x11Problem(entry.section(QLatin1Char(':'), 1))
                                               : platform.startsWith(QLatin1String("wayland")) ? waylandProblem()
                                                                                              : std::nullopt;
        if (!problem)
            return std::nullopt;
        problems.append(*problem);
    }
    if (problems.isEmpty())
        return QStringLiteral("no platform is named (QT_QPA_PLATFORM)");
    return problems.join(QStringLiteral("; "));
}
