// A test's own sound server ends with the test process, however that ends:
// a crash leaves neither the daemon nor its folder behind.

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

TEST(PrivateSoundServerTest, TheDaemonOfACrashedTestEndsAndItsFolderGoes)
{
    // What the crash leaves running is handed to this process to wait for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QProcess crash;
    crash.start(QStringLiteral(CRASH_WITH_SOUND_SERVER), QStringList());
    ASSERT_TRUE(crash.waitForFinished(60000));
    ASSERT_EQ(crash.exitStatus(), QProcess::CrashExit) << crash.readAllStandardError().toStdString();
    const QStringList left = QString::fromLocal8Bit(crash.readAllStandardOutput()).simplified().split(u' ');
    ASSERT_EQ(left.size(), 2) << left.join(u' ').toStdString();
    const auto daemon = static_cast<pid_t>(left.at(0).toLongLong());
    const QString folder = left.at(1);
    ASSERT_GT(daemon, 0);

    const bool ended = waitUntil([&] { return ::waitpid(daemon, nullptr, WNOHANG) == daemon; });
    if (!ended) {
        ::kill(daemon, SIGKILL);
        ::waitpid(daemon, nullptr, 0);
        QDir(folder).removeRecursively();
    }
    EXPECT_TRUE(ended) << "the sound server outlived the test that started it";
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
}
