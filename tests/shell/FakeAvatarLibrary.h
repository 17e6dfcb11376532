#pragma once

#include "platform/CancellationToken.h"
#include "shell/AvatarLibrary.h"

#include <QStringList>

#include <utility>

// An avatar library whose avatars a test sets, whose synchronisation ends
// when the test says (or when the user's session is cancelled, as the real
// one does), and which records the creator calls.
class FakeAvatarLibrary : public AvatarLibrary
{
    Q_OBJECT

public:
    explicit FakeAvatarLibrary(QObject *parent = nullptr);

    void setAvatars(int loaded, int placeholders = 0);
    // The next synchronisation waits for finishSync() (or a cancel).
    bool holdSync = false;
    void finishSync();
    // Set by a synchronisation: the avatars it brings.
    std::optional<std::pair<int, int>> avatarsAfterSync;

    int syncCount = 0;
    bool isSyncRunning = false;
    QStringList calls;

    Counts avatarCounts() const override { return m_counts; }
    QCoro::Task<> syncWithBackend(std::function<void(const QString &)> progress) override;
    void hideWebView() override
    {
        calls << QStringLiteral("hideWebView");
        setWebViewVisible(false);
    }
    void showWebView(bool clearHistory) override
    {
        calls << QStringLiteral("showWebView(%1)").arg(clearHistory ? QStringLiteral("true") : QStringLiteral("false"));
        setWebViewVisible(true);
    }
    bool isWebViewVisible() const override { return m_webViewVisible; }
    AvatarCreatorSettings *avatarSettings() const override { return m_settings; }
    QObject *libraryObject() override { return this; }
    ActiveAvatarSource *avatarSource() override { return nullptr; }

Q_SIGNALS:
    void syncReleased();

private:
    void setWebViewVisible(bool visible)
    {
        if (std::exchange(m_webViewVisible, visible) != visible)
            Q_EMIT webViewVisibleChanged();
    }

    Counts m_counts;
    bool m_webViewVisible = false;
    AvatarCreatorSettings *m_settings;
};
