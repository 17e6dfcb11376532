#pragma once

#include <QObject>
#include <QSettings>
#include <QtQml/qqmlregistration.h>

// Whether the application starts when the user logs in: an XDG autostart
// entry ($XDG_CONFIG_HOME/autostart/<application id>.desktop) is the
// system's record, the global preference "launch_at_login" keeps the choice.
// Main thread only.
class LaunchAtLoginManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)

public:
    explicit LaunchAtLoginManager(QObject *parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }

    // Aligns isEnabled and the stored choice with the autostart entry.
    Q_INVOKABLE void checkStatus();
    // Writes or removes the entry; a failure is logged and isEnabled falls
    // back to the stored choice.
    Q_INVOKABLE void setEnabled(bool enabled);

    // Where the entry lives.
    static QString autostartPath();
    // Whether the entry at that path starts the application: it exists and
    // is neither hidden nor switched off.
    static bool isRegistered();

    const QString key = QStringLiteral("launch_at_login");

Q_SIGNALS:
    void isEnabledChanged();

private:
    void publish(bool enabled);
    // Throws AppError with the reason.
    static void registerEntry();
    static void unregisterEntry();

    bool m_isEnabled = false;
    QSettings m_defaults;
};
