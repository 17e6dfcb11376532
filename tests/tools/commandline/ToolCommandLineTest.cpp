#include "OneScreenXServer.h"
#include "ResettingXServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
struct Display
{
    const char *name;
    QProcessEnvironment environment;
    QString unreached = {}; // what a program that needs a display says it could not reach
};

// The test display as it is, and none that Qt could start on: no display at
// all (Qt's default platform, and the X11 one chosen outright), displays
// named but not there (an X11 one, and a Wayland one, also in a Wayland
// session), and screens that the X server `oneScreen` (":N", with screen 0
// alone) does not have (xcb itself takes a negative one).
QList<Display> displays(const QString &oneScreen)
{
    const QProcessEnvironment given = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment none = given;
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        none.remove(QString::fromLatin1(name));
    QProcessEnvironment x11 = none;
    x11.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A display number no X server here listens on.
    int number = 55;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        ++number;
    const QString absentX11 = QStringLiteral(":%1").arg(number);
    QProcessEnvironment unreachableX11 = none;
    unreachableX11.insert(QStringLiteral("DISPLAY"), absentX11);
    QProcessEnvironment waylandOnly = none;
    waylandOnly.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-absent"));
    QProcessEnvironment waylandSession = waylandOnly;
    waylandSession.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    waylandSession.insert(QStringLiteral("DISPLAY"), absentX11);
    const QString absentScreen = oneScreen + QStringLiteral(".5");
    QProcessEnvironment screenMissing = none;
    screenMissing.insert(QStringLiteral("DISPLAY"), absentScreen);
    const QString negativeScreen = oneScreen + QStringLiteral(".-1");
    QProcessEnvironment screenNegative = none;
    screenNegative.insert(QStringLiteral("DISPLAY"), negativeScreen);
    return {
        {"with the display", given},
        {"without a display", none, QStringLiteral("no X11 display is named")},
        {"without a display, X11 chosen", x11, QStringLiteral("no X11 display is named")},
        {"with an X11 display that is not there", unreachableX11,
         QStringLiteral("the X11 display \"%1\" cannot be reached").arg(absentX11)},
        {"with an X11 display that lacks the screen named", screenMissing,
         QStringLiteral("the X11 display \"%1\" has no screen 5").arg(absentScreen)},
        {"with an X11 display and a negative screen", screenNegative,
         QStringLiteral("the X11 display \"%1\" has no screen -1").arg(negativeScreen)},
        {"with only a Wayland display, not there", waylandOnly, QStringLiteral("no X11 display is named")},
        {"in a Wayland session, with no display there", waylandSession,
         QStringLiteral("the X11 display \"%1\" cannot be reached").arg(absentX11)},
    };
}

struct ToolRun
{
    bool finished = false;
    QProcess::ExitStatus exit = QProcess::CrashExit;
    int status = -1;
    QString out;
    QString errors;
};

// Runs a program to its end in `folder`, in the environment given.
ToolRun runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                const QString &folder)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    ToolRun result;
    result.finished = process.waitForFinished(30000);
    result.exit = process.exitStatus();
    result.status = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString programNamed(const QString &name)
{
    for (const QString &program : QStringLiteral(TOOL_PROGRAMS).split(QLatin1Char(','))) {
        if (QFileInfo(program).fileName() == name)
            return program;
    }
    return {};
}
} // namespace

// Every program answers --help with its usage on standard output and exit
// status 0, and refuses an option it does not know (--help-all too: the
// usage does not offer it), or more arguments than it takes, with what is
// wrong and its usage on standard error and exit status 2, having done
// nothing: the folder it runs in stays empty. None of this needs a display.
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
        {{"--help-all"}, 2, "Unknown option 'help-all'."},
        {{"one", "two", "three", "four"}, 2, ", got 4"},
    };
    const OneScreenXServer server;
    ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
    for (const Display &display : displays(server.display())) {
        for (const QString &program : programs) {
            const QString name = QFileInfo(program).fileName();
            for (const Case &test : cases) {
                SCOPED_TRACE((name + ' ' + test.arguments.join(' ') + ", " + display.name).toStdString());
                QTemporaryDir folder;
                const ToolRun ran = runTool(program, test.arguments, display.environment, folder.path());
                ASSERT_TRUE(ran.finished);
                EXPECT_EQ(ran.exit, QProcess::NormalExit);
                EXPECT_EQ(ran.status, test.status);
                const QString &out = ran.out;
                const QString &errors = ran.errors;
                const QString usage = test.problem ? errors : out;
                EXPECT_TRUE(usage.contains(QStringLiteral("Usage: ") + program)) << usage.toStdString();
                EXPECT_TRUE(usage.contains(QStringLiteral("--help"))) << "the options listed";
                EXPECT_FALSE(usage.contains(QStringLiteral("--help-all"))) << usage.toStdString();
                if (test.problem) {
                    EXPECT_TRUE(errors.contains(name + ": ")) << errors.toStdString();
                    EXPECT_TRUE(errors.contains(QString::fromUtf8(test.problem))) << errors.toStdString();
                    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
                }
                EXPECT_TRUE(QDir(folder.path()).isEmpty()) << "nothing written";
            }
        }
    }
}

// Without a display it can reach, a program that shows or draws with one
// says which it could not reach and exits with status 1 before it does
// anything; md-render draws offscreen.
TEST(ToolCommandLineTest, WithoutADisplayToolsSaySoOrDrawOffscreen)
{
    struct Case
    {
        const char *program;
        QStringList arguments;
        int status;
    };
    const Case cases[] = {
        {"scene-snapshot", {"model.glb", "out.png"}, 1},
        {"scene-closeups", {"out"}, 1},
        {"persona-preview", {}, 1},
        {"md-render", {"message.md", "out.png"}, 0},
    };
    const OneScreenXServer server;
    ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
    for (const Display &display : displays(server.display()).mid(1)) {
        for (const Case &test : cases) {
            SCOPED_TRACE((QString::fromLatin1(test.program) + ", " + display.name).toStdString());
            const QString program = programNamed(QString::fromLatin1(test.program));
            ASSERT_FALSE(program.isEmpty());
            QTemporaryDir folder;
            QFile message(folder.filePath(QStringLiteral("message.md")));
            ASSERT_TRUE(message.open(QIODevice::WriteOnly) && message.write("Hello **there**\n") > 0);
            message.close();
            const ToolRun ran = runTool(program, test.arguments, display.environment, folder.path());
            ASSERT_TRUE(ran.finished);
            EXPECT_EQ(ran.exit, QProcess::NormalExit);
            EXPECT_EQ(ran.status, test.status);
            const QString &errors = ran.errors;
            const QStringList written = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            if (test.status == 0) {
                EXPECT_TRUE(written.contains(QStringLiteral("out.png"))) << errors.toStdString();
            } else {
                EXPECT_TRUE(errors.contains(QLatin1String(test.program) + QStringLiteral(": needs a display")))
                    << errors.toStdString();
                EXPECT_TRUE(errors.contains(display.unreached)) << errors.toStdString();
                EXPECT_EQ(written, QStringList{QStringLiteral("message.md")}) << "nothing written";
            }
        }
    }
}

// An X server resets as its last client leaves, and refuses the connections
// that come meanwhile; a fresh one on a busy machine often does so between
// a program's look at the display and Qt's own connection. Here the reset
// lasts: every program that shows or draws runs all the same.
TEST(ToolCommandLineTest, ToolsRunOnAServerThatResetsWhenItsLastClientLeaves)
{
    const OneScreenXServer server;
    ASSERT_FALSE(server.display().isEmpty()) << server.error().toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    for (const char *name : {"scene-snapshot", "scene-closeups", "persona-preview", "md-render"}) {
        SCOPED_TRACE(name);
        const QString program = programNamed(QString::fromLatin1(name));
        ASSERT_FALSE(program.isEmpty());
        const ResettingXServer resetting(server.display());
        ASSERT_FALSE(resetting.display().isEmpty()) << resetting.error().toStdString();
        environment.insert(QStringLiteral("DISPLAY"), resetting.display());
        const QTemporaryDir folder;
        const ToolRun ran = runTool(program, {QStringLiteral("--help")}, environment, folder.path());
        ASSERT_TRUE(ran.finished);
        EXPECT_EQ(ran.exit, QProcess::NormalExit) << ran.errors.toStdString();
        EXPECT_EQ(ran.status, 0) << ran.errors.toStdString();
        EXPECT_TRUE(ran.out.contains(QStringLiteral("Usage: ") + program)) << ran.out.toStdString();
        // Its clients came and went: the reset was reached.
        EXPECT_TRUE(waitUntil([&] { return resetting.hasReset(); }));
    }
}

// A number avatargen cannot draw by is refused as an option it does not
// take: the option and the value named, the usage, exit status 2, nothing
// written.
TEST(ToolCommandLineTest, AvatargenRefusesNumbersItCannotDrawBy)
{
    const QString program = programNamed(QStringLiteral("avatargen"));
    ASSERT_FALSE(program.isEmpty());
    const QString frames = QStringLiteral("a whole number from 1 to 200");
    const QString seconds = QStringLiteral("seconds from 0 to 3600");
    struct Case
    {
        const char *option;
        const char *value;
        QString expected;
    };
    const Case cases[] = {
        {"frames", "abc", frames},     {"frames", "99999999999", frames}, {"frames", "0", frames},
        {"frames", "2.5", frames},     {"time", "abc", seconds},          {"time", "1e40", seconds},
        {"time", "-1", seconds},       {"time", "nan", seconds},          {"duration", "x", seconds},
        {"duration", "inf", seconds},
    };
    for (const Case &test : cases) {
        const QString option = QStringLiteral("--") + QLatin1String(test.option);
        const QString value = QString::fromLatin1(test.value);
        SCOPED_TRACE((option + ' ' + value).toStdString());
        QTemporaryDir folder;
        const ToolRun ran = runTool(program, {QStringLiteral("--preview"), QStringLiteral("out.png"), option, value},
                                    QProcessEnvironment::systemEnvironment(), folder.path());
        ASSERT_TRUE(ran.finished);
        EXPECT_EQ(ran.exit, QProcess::NormalExit);
        EXPECT_EQ(ran.status, 2);
        const QString problem = QStringLiteral("%1 expects %2, got \"%3\"").arg(option, test.expected, value);
        EXPECT_TRUE(ran.errors.startsWith(QStringLiteral("avatargen: ") + problem + '\n')) << ran.errors.toStdString();
        EXPECT_TRUE(ran.errors.contains(QStringLiteral("Usage: ") + program)) << ran.errors.toStdString();
        EXPECT_TRUE(ran.out.isEmpty()) << ran.out.toStdString();
        EXPECT_TRUE(QDir(folder.path()).isEmpty()) << "nothing written";
    }
}
