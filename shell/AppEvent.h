#pragma once

#include "WindowType.h"

#include <QString>

// An input of AppCoordinator: a closed window (with its type) or a change of
// the session or the avatar library.
class AppEvent
{
public:
    enum Kind { windowClosed, authenticationSuccess, logout, avatarCreated };

    static AppEvent makeWindowClosed(WindowType window) { return AppEvent(windowClosed, window); }
    static AppEvent make(Kind kind) { return AppEvent(kind, WindowType::welcome); }

    Kind kind() const { return m_kind; }
    // Meaningful for windowClosed only.
    WindowType window() const { return m_window; }

    // "authenticationSuccess", "windowClosed(login)", ...
    QString description() const;

    bool operator==(const AppEvent &other) const
    {
        return m_kind == other.m_kind && (m_kind != windowClosed || m_window == other.m_window);
    }

private:
    AppEvent(Kind kind, WindowType window)
        : m_kind(kind)
        , m_window(window)
    {
    }

    Kind m_kind;
    WindowType m_window;
};
