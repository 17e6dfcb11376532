#pragma once

#include "core/ActiveAvatarSource.h"
#include "core/AvatarCreatorSettings.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// What the shell uses of the avatar library: the avatars as counts (a
// placeholder is an export still downloading; a loaded avatar is stored in
// full), the two-way synchronisation, the creator's visibility and the
// settings store. WebViewManagerLibrary serves it from the application's
// WebViewManager. Main thread only.
class AvatarLibrary : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AvatarCreatorSettings *avatarSettings READ avatarSettings NOTIFY avatarSettingsChanged)

public:
    struct Counts
    {
        int total = 0;
        int loaded = 0;
    };

    using QObject::QObject;

    virtual Counts avatarCounts() const = 0;
    // Ends when the synchronisation task has ended, whatever its outcome;
    // `progress` receives each step's text on the main thread.
    virtual QCoro::Task<> syncWithBackend(std::function<void(const QString &)> progress) = 0;
    virtual void hideWebView() = 0;
    virtual void showWebView(bool clearHistory) = 0;
    // The creator is shown over the avatars window's content.
    virtual bool isWebViewVisible() const = 0;
    virtual AvatarCreatorSettings *avatarSettings() const = 0;
    // The library object itself, for the views that take it.
    virtual QObject *libraryObject() = 0;
    // What the desktop avatar shows; nothing when there is no library to show.
    virtual ActiveAvatarSource *avatarSource() = 0;

Q_SIGNALS:
    void avatarsChanged();
    void avatarSettingsChanged();
    void webViewVisibleChanged();
};
