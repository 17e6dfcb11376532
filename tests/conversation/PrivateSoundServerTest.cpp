// A test's own sound server ends with the test process, however that ends:
// a crash leaves neither the daemon, nor the shell that guards it, nor their
// folder behind. Servers of tests that run side by side share nothing, not
// even a session bus that one of them would start through the display.

#include "PrivateSoundServer.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {
// Ended: reaped here (what the crash left is handed to this process), or
// gone from the system (reaped by its own parent).
bool hasEnded(pid_t process)
{
    return ::waitpid(process, nullptr, WNOHANG) == process || (::kill(process, 0) != 0 && errno == ESRCH);
}
} // namespace

TEST(PrivateSoundServerTest, TheDaemonOfACrashedTestEndsAndItsFolderGoes)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QProcess crash;
    crash.start(QStringLiteral(CRASH_WITH_SOUND_SERVER), QStringList());
    ASSERT_TRUE(crash.waitForFinished(60000));
    ASSERT_EQ(crash.exitStatus(), QProcess::CrashExit) << crash.readAllStandardError().toStdString();
    const QStringList left = QString::fromLocal8Bit(crash.readAllStandardOutput()).simplified().split(u' ');
    ASSERT_EQ(left.size(), 3) << left.join(u' ').toStdString();
    const auto guard = static_cast<pid_t>(left.at(0).toLongLong());
    const auto daemon = static_cast<pid_t>(left.at(1).toLongLong());
    const QString folder = left.at(2);
    ASSERT_GT(guard, 0);
    ASSERT_GT(daemon, 0);
    ASSERT_NE(guard, daemon);

    const bool ended = waitUntil([&] { return hasEnded(guard) && hasEnded(daemon); });
    if (!ended) {
        // Nor does this test leave them.
        for (const pid_t process : {daemon, guard}) {
            ::kill(process, SIGKILL);
            ::waitpid(process, nullptr, 0);
        }
        QDir(folder).removeRecursively();
    }
    EXPECT_TRUE(ended) << "the sound server outlived the test that started it";
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
}

TEST(PrivateSoundServerTest, ServersOfTestsSideBySideShareNothing)
{
    PrivateSoundServer first;
    PrivateSoundServer second;
    ASSERT_TRUE(first.start()) << first.error().toStdString();
    ASSERT_TRUE(second.start()) << second.error().toStdString();
    EXPECT_TRUE(first.pactl({QStringLiteral("info")}));
    EXPECT_TRUE(second.pactl({QStringLiteral("info")}));
    EXPECT_TRUE(first.stop());
    EXPECT_TRUE(second.stop());
}
