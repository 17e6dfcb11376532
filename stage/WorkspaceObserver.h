#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

// Reports changes of the active workspace (the window manager's
// _NET_CURRENT_DESKTOP on X11). Without X11 it reports nothing.
class WorkspaceObserver : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit WorkspaceObserver(QObject *parent = nullptr);
    ~WorkspaceObserver() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void activeSpaceDidChange();

private:
    std::uint32_t m_currentDesktopAtom = 0;
    std::uint32_t m_root = 0;
};
