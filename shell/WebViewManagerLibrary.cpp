/*
 * Adapts WebViewManager to the AvatarLibrary interface: it forwards the manager's change signals
 * as its own and passes calls through. The manager is held weakly, so once it is destroyed each
 * method does nothing or returns an empty result.
 */
#include "WebViewManagerLibrary.h"

#include "library/WebViewManager.h"

WebViewManagerLibrary::WebViewManagerLibrary(WebViewManager *manager, QObject *parent)
    : AvatarLibrary(parent)
    , m_manager(manager)
{
    // Signal-to-signal connections let views that listen on the library learn of the manager's
    // changes without knowing the manager.
    connect(manager, &WebViewManager::avatarsChanged, this, &AvatarLibrary::avatarsChanged);
    connect(manager, &WebViewManager::avatarSettingsChanged, this, &AvatarLibrary::avatarSettingsChanged);
    connect(manager, &WebViewManager::isWebViewVisibleChanged, this, &AvatarLibrary::webViewVisibleChanged);
}

AvatarLibrary::Counts WebViewManagerLibrary::avatarCounts() const
{
    Counts counts;
    if (!m_manager)
        return counts;
    for (const StoredAvatar &avatar : m_manager->avatars()) {
        // Every avatar counts toward total, and only those no longer loading count as loaded:
        // three avatars with one still loading give total 3 and loaded 2.
        ++counts.total;
        if (!avatar.isLoading)
            ++counts.loaded;
    }
    return counts;
}

QCoro::Task<> WebViewManagerLibrary::syncWithBackend(std::function<void(const QString &)> progress)
{
    // Without a manager the sync finishes at once and never calls progress.
    if (!m_manager)
        co_return;
    QCoro::Task<> syncing = m_manager->syncWithBackend(std::move(progress));
    co_await std::move(syncing);
}

void WebViewManagerLibrary::hideWebView()
{
    if (m_manager)
        m_manager->hideWebView();
}

void WebViewManagerLibrary::showWebView(bool clearHistory)
{
    if (m_manager)
        m_manager->showWebView(clearHistory);
}

bool WebViewManagerLibrary::isWebViewVisible() const
{
    return m_manager && m_manager->isWebViewVisible();
}

AvatarCreatorSettings *WebViewManagerLibrary::avatarSettings() const
{
    return m_manager ? m_manager->avatarSettings() : nullptr;
}

QObject *WebViewManagerLibrary::libraryObject()
{
    // Null once the manager is gone, since the QPointer then converts to null.
    return m_manager;
}

ActiveAvatarSource *WebViewManagerLibrary::avatarSource()
{
    return m_manager ? m_manager->avatarSource() : nullptr;
}
