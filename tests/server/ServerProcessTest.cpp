/*
 * Runs the built server executable as a child process and checks how it behaves from outside. On
 * start it prints its base URL as the first line of standard output, and the tests read that line
 * to find the port chosen for "--port 0". Bad options end the process with exit code 2. A lowered
 * descriptor limit shows the server pausing and then resuming its accepts.
 */
#include "ServerTestSupport.h"

#include "support/TestSupport.h"

#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <memory>

TEST(ServerProcessTest, StartsOnAFreePortAndPrintsIt)
{
    QTemporaryDir data;
    QProcess server;
    server.start(QStringLiteral(MURROWVANE_SERVER_EXECUTABLE),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data.path(), QStringLiteral("--quiet")});
    ASSERT_TRUE(server.waitForStarted());
    // Blocks until the first output line arrives; on timeout, the server's standard error is shown
    // instead.
    ASSERT_TRUE(waitUntil([&] { return server.canReadLine(); }, 10s)) << server.readAllStandardError().toStdString();
    const QUrl base(QString::fromUtf8(server.readLine()).trimmed());
    // With no --listen option given, the server binds to the loopback address.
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
    // The process must exit on its own, since nothing here terminates it.
    ASSERT_TRUE(server.waitForFinished());
    EXPECT_EQ(server.exitCode(), 2);
    EXPECT_TRUE(server.readAllStandardError().contains("--port"));
}

// The server never runs out of file descriptors: at its budget it stops
// accepting, and once connections end, new ones are served again.
TEST(ServerProcessTest, StaysWithinItsFileDescriptors)
{
    QTemporaryDir data;
    QProcess server;
    // The modifier runs in the child before the executable starts, so only the server gets the
    // limit of 64 descriptors.
    server.setChildProcessModifier([] {
        const rlimit few{64, 64};
        setrlimit(RLIMIT_NOFILE, &few);
    });
    server.start(QStringLiteral(MURROWVANE_SERVER_EXECUTABLE),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data.path(), QStringLiteral("--quiet")});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return server.canReadLine(); }, 10s)) << server.readAllStandardError().toStdString();
    const QUrl base(QString::fromUtf8(server.readLine()).trimmed());

    std::vector<std::unique_ptr<QTcpSocket>> hogs;
    // 80 connections are more than the 64 descriptors allow, which forces the server to reach its
    // budget.
    for (int i = 0; i < 80; ++i) {
        hogs.push_back(std::make_unique<QTcpSocket>());
        hogs.back()->connectToHost(QHostAddress::LocalHost, quint16(base.port()));
    }
    QByteArray errors;
    EXPECT_TRUE(waitUntil([&] {
        errors += server.readAllStandardError();
        // Standard error is collected across polls, since a single read may hold only part of the
        // message.
        return errors.contains("new ones wait");
    }, 10s)) << errors.toStdString();
    // Destroying the sockets closes them, which frees the server's descriptors for the request
    // below.
    hogs.clear();
    const HttpResponse health = send(plainRequest("GET", base.resolved(QUrl(QStringLiteral("/health")))));
    EXPECT_EQ(health.statusCode, 200);
    errors += server.readAllStandardError();
    // If this text appeared, an accept would have failed rather than waited.
    EXPECT_FALSE(errors.contains("cannot accept")) << errors.toStdString();
    server.terminate();
    EXPECT_TRUE(server.waitForFinished());
}
