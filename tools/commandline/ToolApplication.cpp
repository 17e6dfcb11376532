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
#include <memory>

namespace {
struct Disconnect
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using X11Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

struct DisplayCheck
{
    std::optional<QString> problem;
    // The check's own connection, held until Qt has made its own: an X
    // server whose last client leaves resets, and refuses the connections
    // that come meanwhile.
    X11Connection held;
};

DisplayCheck x11Check(const QString &options)
{
    QString display = qEnvironmentVariable("DISPLAY");
    for (const QString &option : options.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (option.startsWith(QLatin1String("display=")))
            display = option.mid(8);
    }
    if (display.isEmpty())
        return {QStringLiteral("no X11 display is named (DISPLAY)"), nullptr};
    // Asked for the screen, xcb also refuses one the server does not have,
    // on which Qt would abort as on a display it cannot reach; a negative
    // one it takes, and Qt crashes on.
    int screen = 0;
    X11Connection connection(xcb_connect(display.toLocal8Bit().constData(), &screen));
    const int error = xcb_connection_has_error(connection.get());
    if (error == 0 && screen >= 0)
        return {std::nullopt, std::move(connection)};
    if (error == 0 || error == XCB_CONN_CLOSED_INVALID_SCREEN)
        return {QStringLiteral("the X11 display \"%1\" has no screen %2").arg(display).arg(screen), nullptr};
    return {QStringLiteral("the X11 display \"%1\" cannot be reached").arg(display), nullptr};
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

DisplayCheck waylandCheck()
{
    if (!waylandPlatformInstalled())
        return {QStringLiteral("Qt's Wayland platform is not installed"), nullptr};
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
        return {};
    return {QStringLiteral("the Wayland display \"%1\" cannot be reached").arg(display), nullptr};
}

// The platforms Qt tries when none is chosen: Wayland first in a Wayland
// session, then X11.
QString defaultPlatforms()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ? QStringLiteral("wayland;xcb")
                                                                                 : QStringLiteral("xcb");
}

// Whether the platform Qt starts on has a display. Qt tries the platforms
// QT_QPA_PLATFORM lists in turn (by default X11, after Wayland in a Wayland
// session); X11 and Wayland are tried for real, any other platform
// (offscreen, eglfs, ...) is taken at its word.
DisplayCheck checkDisplay()
{
    QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (chosen.isEmpty())
        chosen = defaultPlatforms();
    // A list names platforms to try in turn, each with its own options
    // ("xcb:display=:1").
    QStringList problems;
    for (const QString &entry : chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString platform = entry.section(QLatin1Char(':'), 0, 0);
        DisplayCheck check = platform == QLatin1String("xcb")           ? x11Check(entry.section(QLatin1Char(':'), 1))
                             : platform.startsWith(QLatin1String("wayland")) ? waylandCheck()
                                                                            : DisplayCheck{};
        if (!check.problem)
            return check;
        problems.append(*check.problem);
    }
    if (problems.isEmpty())
        return {QStringLiteral("no platform is named (QT_QPA_PLATFORM)"), nullptr};
    return {problems.join(QStringLiteral("; ")), nullptr};
}
} // namespace

ToolApplication::ToolApplication(int &argc, char **argv, WithoutDisplay withoutDisplay)
{
    DisplayCheck display = checkDisplay();
    m_displayProblem = std::move(display.problem);
    if (m_displayProblem && withoutDisplay == WithoutDisplay::DrawOffscreen) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_displayProblem.reset();
    }
    if (m_displayProblem)
        m_application = std::make_unique<QCoreApplication>(argc, argv);
    else
        m_application = std::make_unique<QGuiApplication>(argc, argv);
    // Qt is connected by now.
    display.held.reset();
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
