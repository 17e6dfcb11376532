/*
 * Checks that the system secret store, with its session bus address pointed at a missing socket,
 * falls back to a file store that reads, writes and removes secrets, creates its file readable and
 * writable by the owner only, logs the fallback warning once and never logs a secret.
 */
#include "platform/FileSecretStore.h"
#include "platform/Log.h"
#include "platform/SystemSecretStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

#include <gtest/gtest.h>

// Its own process: without a session bus no Secret Service can answer.
TEST(SystemSecretStoreTest, WithoutSecretServiceFallsBackToAnOwnerOnlyFile)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/murrowvane-test-bus");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("secrets.json"));
    SystemSecretStore store(path);
    LogCapture log;

    awaitTask(store.write(QStringLiteral("svc"), QStringLiteral("acct"), QStringLiteral("s3cret")));
    EXPECT_EQ(awaitTask(store.read(QStringLiteral("svc"), QStringLiteral("acct"))), QStringLiteral("s3cret"));
    EXPECT_FALSE(awaitTask(store.read(QStringLiteral("svc"), QStringLiteral("other"))));
    EXPECT_NE(dynamic_cast<FileSecretStore *>(awaitTask(store.backend())), nullptr);

    // The warning appears once despite several operations, so the fallback is chosen once and
    // reused.
    EXPECT_EQ(log.count(QStringLiteral("⚠️ SecretStore: No Secret Service reachable")), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("s3cret")));
    ASSERT_TRUE(QFile::exists(path));
    namespace fs = std::filesystem;
    // Permissions must be exactly owner read and write, with no group or other bits.
    EXPECT_EQ(fs::status(path.toStdString()).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    awaitTask(store.remove(QStringLiteral("svc"), QStringLiteral("acct")));
    EXPECT_FALSE(awaitTask(store.read(QStringLiteral("svc"), QStringLiteral("acct"))));
    EXPECT_EQ(log.count(QStringLiteral("⚠️ SecretStore:")), 1);
}
