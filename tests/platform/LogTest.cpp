/*
 * Tests logging: a LogCapture records only lines written while it exists, Log::redacted hides
 * credential query values but keeps others, and per-folder categories log info lines by default
 * while building debug lines only when their debug level is enabled.
 */
#include "platform/Log.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(LogTest, CaptureSeesLinesWrittenWhileItLives)
{
    // Written before the capture exists, so it must not appear in lines().
    Log::write(QStringLiteral("before"));
    LogCapture capture;
    Log::write(QStringLiteral("✅ AuthManager: Signed in"));
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("✅ AuthManager: Signed in")});
    EXPECT_TRUE(capture.contains(QStringLiteral("Signed in")));
}

TEST(LogTest, RedactedUrlHidesCredentialsButKeepsTheRest)
{
    const QUrl url(QStringLiteral("https://host.example/ws/?token=abc&device_key=K1&avatar_id=a1&code=xyz&state=s"));
    const QString line = Log::redacted(url);
    for (const char *secret : {"abc", "K1", "xyz", "=s"})
        EXPECT_FALSE(line.contains(QLatin1String(secret))) << qPrintable(line);
    EXPECT_TRUE(line.contains(QStringLiteral("avatar_id=a1")));
    // Keys stay in place with only their values replaced by <redacted>.
    EXPECT_TRUE(line.startsWith(QStringLiteral("https://host.example/ws/?token=<redacted>")));
    EXPECT_EQ(Log::redacted(QUrl(QStringLiteral("https://a.example/x"))), QStringLiteral("https://a.example/x"));
}

// Each folder writes to its own category, on at info level; debug lines are
// built and written only when the category's debug level is turned on.
TEST(LogTest, FolderCategoriesFilterByLevel)
{
    using StageLog = FolderLog<"LogTestStage">;
    EXPECT_STREQ(StageLog::category().categoryName(), "app.murrowvane.Murrowvane.LogTestStage");
    EXPECT_STREQ(Log::category().categoryName(), "app.murrowvane.Murrowvane"); // built without a folder
    // Every use of FolderLog with the same name shares one category object.
    EXPECT_EQ(&FolderLog<"LogTestStage">::category(), &StageLog::category());

    LogCapture capture;
    int built = 0;
    const auto line = [&] {
        ++built;
        return QStringLiteral("-- frame");
    };
    StageLog::write(QStringLiteral("✅ shown"));
    StageLog::debug(line);
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("✅ shown")});
    // The debug line's lambda is never called while debug is off, so a costly line costs nothing.
    EXPECT_EQ(built, 0);

    {
        DebugLogLines debug("LogTestStage");
        StageLog::debug(line);
        // Only LogTestStage's debug level is on inside this scope, so built counts 1 rather than
        // 2.
        FolderLog<"LogTestOther">::debug(line); // another folder stays quiet
    }
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("✅ shown"), QStringLiteral("-- frame")}));
    EXPECT_EQ(built, 1);

    // Turning off info for the folder's category hides its writes but not the base category's.
    QLoggingCategory::setFilterRules(QStringLiteral("app.murrowvane.Murrowvane.LogTestStage.info=false"));
    StageLog::write(QStringLiteral("hidden"));
    Log::write(QStringLiteral("still shown"));
    QLoggingCategory::setFilterRules(QString());
    StageLog::write(QStringLiteral("shown again"));
    EXPECT_EQ(capture.lines().mid(2), (QStringList{QStringLiteral("still shown"), QStringLiteral("shown again")}));
}
