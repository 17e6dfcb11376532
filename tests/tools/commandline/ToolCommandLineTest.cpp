#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every program answers --help with its usage on standard output and exit
// status 0, and refuses an option it does not know, or more arguments than
// it takes, with what is wrong and its usage on standard error and exit
// status 2, having done nothing: the folder it runs in stays empty.
TEST(ToolCommandLineTest, EveryToolAnswersHelpAndRefusesWhatItDoesNotTake)
{
    const QStringList programs = QStringLiteral(TOOL_PROGRAMS).split(QLatin1Char(','));
    EXPECT_GE(programs.size(), 7);
    struct Case
    {
        QStringList arguments;
        int status;
        const char *problem; // on standard error before the usage; none for --help
    };
    const Case cases[] = {
        {{"--help"}, 0, nullptr},
        {{"--no-such-option"}, 2, "Unknown option 'no-such-option'."},
        {{"one", "two", "three", "four"}, 2, ", got 4"},
    };
    for (const QString &program : programs) {
        const QString name = QFileInfo(program).fileName();
        for (const Case &test : cases) {
            SCOPED_TRACE((name + ' ' + test.arguments.join(' ')).toStdString());
            QTemporaryDir folder;
            QProcess process;
            process.setWorkingDirectory(folder.path());
            process.start(program, test.arguments);
            ASSERT_TRUE(process.waitForFinished(30000));
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), test.status);
            const QString out = QString::fromUtf8(process.readAllStandardOutput());
            const QString errors = QString::fromUtf8(process.readAllStandardError());
            const QString usage = test.problem ? errors : out;
            EXPECT_TRUE(usage.contains(QStringLiteral("Usage: ") + program)) << usage.toStdString();
            EXPECT_TRUE(usage.contains(QStringLiteral("--help"))) << "the options listed";
            if (test.problem) {
                EXPECT_TRUE(errors.contains(name + ": ")) << errors.toStdString();
                EXPECT_TRUE(errors.contains(QString::fromUtf8(test.problem))) << errors.toStdString();
                EXPECT_TRUE(out.isEmpty()) << out.toStdString();
            }
            EXPECT_TRUE(QDir(folder.path()).isEmpty()) << "nothing written";
        }
    }
}
