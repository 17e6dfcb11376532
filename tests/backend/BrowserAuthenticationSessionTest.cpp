#include "backend/BrowserOpener.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Puts a stand-in xdg-open first on the PATH while it lives: it writes the
// address it was given next to itself and exits with `status`.
class FakeXdgOpen
{
public:
    explicit FakeXdgOpen(int status)
        : m_path(qgetenv("PATH"))
    {
        QFile script(m_folder.filePath(QStringLiteral("xdg-open")));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > \"${0%/*}/opened\"\nexit %1\n").arg(status).toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", m_folder.path().toLocal8Bit() + ':' + m_path);
    }
    ~FakeXdgOpen() { qputenv("PATH", m_path); }

    QString opened() const
    {
        QFile file(m_folder.filePath(QStringLiteral("opened")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QByteArray m_path;
    QTemporaryDir m_folder;
};
} // namespace

// Whether a browser took the page is xdg-open's exit status: a helper that
// merely started says nothing (on a desktop without a browser it starts and
// fails).
TEST(BrowserAuthenticationSessionTest, TheBrowserHelpersExitStatusDecides)
{
    struct Case
    {
        const char *name;
        int status;
        bool fails;
    };
    const Case cases[] = {
        {"a browser took the page", 0, false},
        {"no browser is known", 3, true},
        {"the browser failed", 4, true},
    };
    const QUrl page(QStringLiteral("http://127.0.0.1:9/oauth2/google/signin?state=abc%2Bdef&x=1"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeXdgOpen helper(c.status);
        int failures = 0;
        QPointer<QProcess> process = BrowserOpener::openInBrowser(page, [&] { ++failures; });
        ASSERT_TRUE(process);
        ASSERT_TRUE(waitUntil([&] { return !process || process->state() == QProcess::NotRunning; }));
        EXPECT_EQ(failures, c.fails ? 1 : 0);
        EXPECT_EQ(helper.opened(), page.toString(QUrl::FullyEncoded));
    }
}
