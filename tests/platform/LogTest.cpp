#include "platform/Log.h"

#include <gtest/gtest.h>

TEST(LogTest, CaptureSeesLinesWrittenWhileItLives)
{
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
    EXPECT_TRUE(line.startsWith(QStringLiteral("https://host.example/ws/?token=<redacted>")));
    EXPECT_EQ(Log::redacted(QUrl(QStringLiteral("https://a.example/x"))), QStringLiteral("https://a.example/x"));
}
