/*
 * Stands in for the window layer: each WindowManaging override only appends its own method name to
 * calls, so a test can compare the exact order of the window operations a coordinator made, and
 * count says how often one of them happened.
 */
#pragma once

#include "shell/WindowManaging.h"

#include <QStringList>

// Records the coordinator's window operations by name, in order.
class RecordingWindowManager : public WindowManaging
{
public:
    // Names in call order; repeats are kept, so a window shown twice appears twice.
    QStringList calls;

    void showWelcomeWindow() override { calls << QStringLiteral("showWelcomeWindow"); }
    void showLoginWindow() override { calls << QStringLiteral("showLoginWindow"); }
    void closeLoginWindow() override { calls << QStringLiteral("closeLoginWindow"); }
    void showAvatarCreatorWindow() override { calls << QStringLiteral("showAvatarCreatorWindow"); }
    void showDesktopAvatar() override { calls << QStringLiteral("showDesktopAvatar"); }
    void presentSyncWindow() override { calls << QStringLiteral("presentSyncWindow"); }
    void showSyncIndicator() override { calls << QStringLiteral("showSyncIndicator"); }
    void closeSyncWindow() override { calls << QStringLiteral("closeSyncWindow"); }
    void closeDesktopAvatar() override { calls << QStringLiteral("closeDesktopAvatar"); }
    void closeAllWindows() override { calls << QStringLiteral("closeAllWindows"); }

    int count(const QString &name) const { return int(calls.count(name)); }
};
