#include "ToolApplication.h"

#include "ToolCommandLine.h"

#include <QGuiApplication>

#include <cstdio>

ToolApplication::ToolApplication(int &argc, char **argv, WithoutDisplay withoutDisplay)
{
    if (withoutDisplay == WithoutDisplay::DrawOffscreen && !displayReachable())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (displayReachable())
        m_application = std::make_unique<QGuiApplication>(argc, argv);
    else
        m_application = std::make_unique<QCoreApplication>(argc, argv);
}

ToolApplication::~ToolApplication() = default;

std::optional<int> ToolApplication::requireDisplay() const
{
    if (qobject_cast<QGuiApplication *>(m_application.get()))
        return std::nullopt;
    std::fprintf(stderr,
                 "%s: needs a display and finds none (see DISPLAY and QT_QPA_PLATFORM); on a machine without "
                 "one, run it through scripts/test-env\n",
                 qPrintable(ToolCommandLine::programName()));
    return 1;
}

bool ToolApplication::displayReachable()
{
    const auto isSet = [](const char *variable) { return !qEnvironmentVariableIsEmpty(variable); };
    const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (chosen.isEmpty())
        return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
    // A list names platforms to try in turn, each with its own options
    // ("xcb:display=:1").
    for (const QString &entry : chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString platform = entry.section(QLatin1Char(':'), 0, 0);
        if (platform == QLatin1String("xcb") ? isSet("DISPLAY")
            : platform.startsWith(QLatin1String("wayland")) ? isSet("WAYLAND_DISPLAY")
                                                              : true)
            return true;
    }
    return false;
}
