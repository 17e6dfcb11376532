/*
 * Tests for runProcess, awaited through awaitTask. Each test writes a small shell script with the
 * fixture's writeScript into a folder given by path(), runs it, and checks the standard output,
 * standard error and exit status that come back, or the ProcessError that is thrown. Between them
 * the tests cover argument passing, environment entries and working folder, large output on both
 * pipes, undecodable output, closed standard input, a child killed by a signal, and start failures
 * and time limits. The environment test changes this process's own environment and removes its two
 * variables again at its end.
 */
#include "NodeRuntimeFixture.h"

#include "node_runtime/ProcessError.h"
#include "node_runtime/ProcessRunner.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>

using ProcessRunnerTest = NodeRuntimeFixture;

TEST_F(ProcessRunnerTest, ReturnsBothOutputsAndTheStatusAndPassesArgumentsUnchanged)
{
    const QString script = writeScript(path("bin/args"), "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                                                         "echo 'to stderr' >&2\n"
                                                         "exit 3\n");
    // Spaces, quotes, an empty string, a variable reference, a tab and a glob character are each
    // expected back exactly, one bracketed line per argument, so none is split, expanded or
    // dropped; the empty one shows as "[]".
    const QStringList arguments{"two words", "it's \"quoted\"", "", "$HOME", "a\tb", "*"};
    const ProcessResult result = awaitTask(runProcess(script, arguments));
    EXPECT_EQ(result.stdout, "[two words]\n[it's \"quoted\"]\n[]\n[$HOME]\n[a\tb]\n[*]\n");
    EXPECT_EQ(result.stderr, "to stderr\n");
    EXPECT_EQ(result.exitCode, 3);
}

TEST_F(ProcessRunnerTest, EnvironmentEntriesAndWorkingFolder)
{
    qputenv("MV_INHERITED", "kept");
    qputenv("MV_REPLACED", "old");
    const QString script = writeScript(path("bin/env"), "pwd; echo \"$MV_INHERITED $MV_REPLACED $MV_ADDED\"\n");
    QDir().mkpath(path("work"));
    ProcessOptions options;
    options.workingDirectory = path("work");
    // The entries lie over the inherited environment: MV_REPLACED changes from "old" to "new",
    // MV_ADDED is new, and MV_INHERITED still comes through as "kept".
    options.environment = {{"MV_REPLACED", "new"}, {"MV_ADDED", "added"}};
    const ProcessResult result = awaitTask(runProcess(script, {}, options));
    // pwd prints the folder in its resolved form, so the expectation uses the canonical path
    // rather than path("work") as written.
    EXPECT_EQ(result.stdout, QFileInfo(path("work")).canonicalFilePath() + "\nkept new added\n");

    // Without entries the child sees the application's environment as it is.
    const ProcessResult plain = awaitTask(runProcess(script, {}));
    // Section 1 is the second output line; the first is pwd, whose folder is not set here.
    // MV_ADDED is unset, so the line ends in a blank: "kept old ".
    EXPECT_EQ(plain.stdout.section('\n', 1, 1), "kept old ");
    // Removed so later tests start from the environment they had before.
    qunsetenv("MV_INHERITED");
    qunsetenv("MV_REPLACED");
}

TEST_F(ProcessRunnerTest, DrainsLargeOutputOnBothPipes)
{
    // Far more than a pipe holds, on both pipes at once.
    const QString out(127, u'x');
    // Each echo appends a newline, so one line per stream is 128 and 104 characters long. Over
    // 4000 rounds that is 512000 and 416000 characters, the sizes checked below. A runner that
    // read one pipe to its end before the other would leave the child blocked on the full one.
    const QString err(103, u'y');
    const QString script = writeScript(path("bin/loud"), "i=0; while [ $i -lt 4000 ]; do\n"
                                                         "  echo '" + out + "'\n"
                                                         "  echo '" + err + "' >&2\n"
                                                         "  i=$((i+1)); done\n");
    const ProcessResult result = awaitTask(runProcess(script, {}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdout.size(), 4000 * 128);
    EXPECT_EQ(result.stderr.size(), 4000 * 104);
}

TEST_F(ProcessRunnerTest, UndecodableOutputBecomesEmpty)
{
    // The octal escapes write bytes: the two on standard output are not valid UTF-8, so that whole
    // stream is expected empty, while the bytes on standard error are, and are expected to read as
    // "café".
    const QString script = writeScript(path("bin/bytes"), "printf '\\377\\376 not utf-8'; printf 'caf\\303\\251' >&2\n");
    const ProcessResult result = awaitTask(runProcess(script, {}));
    EXPECT_EQ(result.stdout, "");
    EXPECT_EQ(result.stderr, QString::fromUtf8("café"));
}

TEST_F(ProcessRunnerTest, StandardInputIsClosed)
{
    // read fails only at end of input, so "eof" shows that the child got a closed standard input
    // rather than one left open, which would keep it waiting.
    const QString script = writeScript(path("bin/reader"), "if read line; then echo \"got $line\"; else echo eof; fi\n");
    const ProcessResult result = awaitTask(runProcess(script, {}));
    EXPECT_EQ(result.stdout, "eof\n");
}

TEST_F(ProcessRunnerTest, KilledChildReportsTheSignal)
{
    const QString script = writeScript(path("bin/killed"), "echo before; kill -9 $$\n");
    // The shell kills itself with signal 9. The output written before that is still collected, and
    // exitCode is expected to hold the signal number.
    const ProcessResult result = awaitTask(runProcess(script, {}));
    EXPECT_EQ(result.stdout, "before\n");
    EXPECT_EQ(result.exitCode, 9);
}

TEST_F(ProcessRunnerTest, StartFailureAndTimeLimitAreErrors)
{
    try {
        // A program that does not exist must throw ProcessError of kind failedToStart, with the
        // path in its description.
        awaitTask(runProcess(path("bin/missing"), {}));
        FAIL() << "a missing program started";
    } catch (const ProcessError &error) {
        EXPECT_EQ(error.kind(), ProcessError::Kind::failedToStart);
        EXPECT_TRUE(error.description().contains(path("bin/missing")));
    }

    // The script writes its own PID and then execs sleep, so the recorded PID belongs to the
    // sleeping process itself.
    const QString sleeper = writeScript(path("bin/sleeper"), "echo $$ > '" + path("sleeper.pid") + "'; exec /bin/sleep 30\n");
    ProcessOptions options;
    options.timeout = 300ms;
    QElapsedTimer clock;
    clock.start();
    try {
        awaitTask(runProcess(sleeper, {}, options));
        FAIL() << "the time limit did not apply";
    } catch (const ProcessError &error) {
        EXPECT_EQ(error.kind(), ProcessError::Kind::timedOut);
    }
    // Well under the 30-second sleep, which shows the runner stops the child at the limit instead
    // of waiting for it to end.
    EXPECT_LT(clock.elapsed(), 10'000);
    // The child is gone, not left running.
    QFile pidFile(path("sleeper.pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    // A /proc entry stays while the process exists, even unreaped, so its absence means the child
    // was killed and collected.
    EXPECT_FALSE(QFileInfo::exists("/proc/" + pidFile.readAll().trimmed()));
}
