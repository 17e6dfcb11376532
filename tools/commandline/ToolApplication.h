#pragma once

#include <QCoreApplication>
#include <QString>

#include <memory>
#include <optional>

// The application object of a program in tools/ that shows or draws with
// Qt's GUI. Qt's windowing aborts the program where it cannot reach a
// display, yet --help and mistakes on the command line need none: without
// one this is a plain QCoreApplication, so the command line is still read
// and answered, and a run that needs the display says which one it could not
// reach (requireDisplay). A program that can draw without one takes the
// offscreen platform instead.
class ToolApplication
{
public:
    enum class WithoutDisplay { Refuse, DrawOffscreen };

    ToolApplication(int &argc, char **argv, WithoutDisplay withoutDisplay = WithoutDisplay::Refuse);
    ~ToolApplication();
    ToolApplication(const ToolApplication &) = delete;
    ToolApplication &operator=(const ToolApplication &) = delete;

    // Nothing when the GUI runs; otherwise prints that the program needs a
    // display and why it has none, and returns 1, the status to exit with.
    std::optional<int> requireDisplay() const;

private:
    std::unique_ptr<QCoreApplication> m_application;
    // Why there is no display, as in "the X11 display \":5\" cannot be
    // reached" or "the X11 display \":0.1\" has no screen 1".
    std::optional<QString> m_displayProblem;
};
