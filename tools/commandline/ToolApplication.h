#pragma once

#include <QCoreApplication>

#include <memory>
#include <optional>

// The application object of a program in tools/ that shows or draws with
// Qt's GUI. Qt's windowing aborts the program where it finds no display, yet
// --help and mistakes on the command line need none: without a display this
// is a plain QCoreApplication, so the command line is still read and
// answered, and a run that needs the display says so (requireDisplay). A
// program that can draw without one takes the offscreen platform instead.
class ToolApplication
{
public:
    enum class WithoutDisplay { Refuse, DrawOffscreen };

    ToolApplication(int &argc, char **argv, WithoutDisplay withoutDisplay = WithoutDisplay::Refuse);
    ~ToolApplication();
    ToolApplication(const ToolApplication &) = delete;
    ToolApplication &operator=(const ToolApplication &) = delete;

    // Nothing when the GUI runs; otherwise prints that the program needs a
    // display and returns 1, the status to exit with.
    std::optional<int> requireDisplay() const;

    // Whether the platform Qt starts on has a display to reach: X11 needs
    // DISPLAY and Wayland WAYLAND_DISPLAY; a platform QT_QPA_PLATFORM names
    // otherwise (offscreen, eglfs, ...) is taken at its word.
    static bool displayReachable();

private:
    std::unique_ptr<QCoreApplication> m_application;
};
