#include "ServerTestSupport.h"

#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ServerProcessTest, StartsOnAFreePortAndPrintsIt)
{
    QTemporaryDir data;
    QProcess server;
    server.start(QStringLiteral(MURROWVANE_SERVER_EXECUTABLE),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data.path(), QStringLiteral("--quiet")});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return server.canReadLine(); }, 10s)) << server.readAllStandardError().toStdString();
    const QUrl base(QString::fromUtf8(server.readLine()).trimmed());
    EXPECT_EQ(base.host(), QStringLiteral("127.0.0.1"));
    EXPECT_GT(base.port(), 0);

    const HttpResponse health = send(plainRequest("GET", base.resolved(QUrl(QStringLiteral("/health")))));
    EXPECT_EQ(health.statusCode, 200);
    server.terminate();
    EXPECT_TRUE(server.waitForFinished());
}

TEST(ServerProcessTest, RefusesBadOptions)
{
    QProcess server;
    server.start(QStringLiteral(MURROWVANE_SERVER_EXECUTABLE), {QStringLiteral("--port"), QStringLiteral("nope")});
    ASSERT_TRUE(server.waitForFinished());
    EXPECT_EQ(server.exitCode(), 2);
    EXPECT_TRUE(server.readAllStandardError().contains("--port"));
}
