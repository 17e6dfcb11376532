/*
 * Declares the AvatarLibrary adapter over WebViewManager. It does not own the manager; its
 * QPointer turns null when the manager is destroyed, and every override checks for that.
 */
#pragma once

#include "AvatarLibrary.h"

#include <QPointer>

class WebViewManager;

// The shell's view of the application's WebViewManager.
class WebViewManagerLibrary : public AvatarLibrary
{
    Q_OBJECT

public:
    explicit WebViewManagerLibrary(WebViewManager *manager, QObject *parent = nullptr);

    Counts avatarCounts() const override;
    QCoro::Task<> syncWithBackend(std::function<void(const QString &)> progress) override;
    void hideWebView() override;
    void showWebView(bool clearHistory) override;
    bool isWebViewVisible() const override;
    AvatarCreatorSettings *avatarSettings() const override;
    QObject *libraryObject() override;
    ActiveAvatarSource *avatarSource() override;

private:
    QPointer<WebViewManager> m_manager;
};
