/*
 * Runs TokenStore and DeviceKeyStore against each SecretStore backend: the fixture's store, the
 * session's Secret Service behind a prefixing wrapper, and an owner-only JSON file.
 * expectRoundTrip saves tokens and checks that only the expiry lands in QSettings. It then clears
 * the tokens and creates the device key twice to confirm the key persists. Tests swap the shared
 * store with setSharedForTesting before calling it. The failing-store and damaged-file cases check
 * that reads come back empty with a logged warning.
 */
#include "BackendFixture.h"

#include "backend/DeviceKeyStore.h"
#include "platform/FileSecretStore.h"
#include "platform/KeychainSecretStore.h"
#include "platform/Log.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <filesystem>

namespace {
// The session's Secret Service under service names of its own, so that a
// run on a developer's desktop never touches the application's entries.
class TestKeychain : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString service, QString account) override
    {
        // Every call adds the test. prefix before delegating, so read, write and remove all
        // address the same prefixed entries.
        return m_keychain.read(QStringLiteral("test.") + service, account);
    }
    QCoro::Task<> write(QString service, QString account, QString secret) override
    {
        return m_keychain.write(QStringLiteral("test.") + service, account, secret);
    }
    QCoro::Task<> remove(QString service, QString account) override
    {
        return m_keychain.remove(QStringLiteral("test.") + service, account);
    }
    // Gives access to the unwrapped keychain for the reachability check made before the test runs.
    KeychainSecretStore &keychain() { return m_keychain; }

private:
    KeychainSecretStore m_keychain;
};

class TokenStoreTest : public BackendTest
{
protected:
    // Runs the round trip through the store in use.
    void expectRoundTrip()
    {
        awaitTask(TokenStore::save(AuthTokens{QStringLiteral("a-1"), QStringLiteral("r-1"), QStringLiteral("Bearer"), 3600}));
        EXPECT_EQ(storedAccessToken(), QStringLiteral("a-1"));
        EXPECT_EQ(storedRefreshToken(), QStringLiteral("r-1"));
        // The expiry is the save time plus expires_in. Five seconds of slack covers the time
        // between the save and this check.
        EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().secsTo(*TokenStore::expiry())), 3600.0, 5.0);
        // Only the expiry is in the settings.
        EXPECT_EQ(QSettings().allKeys(), QStringList{QStringLiteral("auth_token_expiry")});

        awaitTask(TokenStore::clear());
        EXPECT_FALSE(storedAccessToken());
        EXPECT_FALSE(storedRefreshToken());
        EXPECT_FALSE(TokenStore::expiry());

        // The device key is a 36-character string. A second loadOrCreate must return the stored
        // key instead of making a new one.
        const QString key = awaitTask(DeviceKeyStore::loadOrCreate());
        EXPECT_EQ(key.size(), 36);
        EXPECT_EQ(awaitTask(DeviceKeyStore::loadOrCreate()), key);
    }
};
} // namespace

TEST_F(TokenStoreTest, InMemory)
{
    expectRoundTrip();
    EXPECT_EQ(secrets.size(), 1); // the device key stays
}

TEST_F(TokenStoreTest, ExpiryThatIsNotANumberCountsAsNone)
{
    // A value that is not a number gives no expiry at all.
    QSettings().setValue(QStringLiteral("auth_token_expiry"), QStringLiteral("tomorrow"));
    EXPECT_FALSE(TokenStore::expiry());
    // A number is read as seconds since the epoch with the fraction kept: 1700000000.5 s becomes
    // 1700000000500 ms.
    QSettings().setValue(QStringLiteral("auth_token_expiry"), 1700000000.5);
    EXPECT_EQ(TokenStore::expiry()->toMSecsSinceEpoch(), 1700000000500);
}

TEST_F(TokenStoreTest, LockedStoreReadsAsEmptyAndRefusesToSave)
{
    // With the store failing, a read logs a warning and returns empty, while storing throws
    // SecretStoreError.
    secrets.setFailing(true);
    LogCapture log;
    EXPECT_FALSE(storedAccessToken());
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ TokenStore: Could not read auth_access_token")));
    EXPECT_THROW(storeCurrentTokens(), SecretStoreError);
}

TEST_F(TokenStoreTest, SecretServiceInTheSession)
{
    TestKeychain keychain;
    QString reason;
    // Skips rather than fails when no Secret Service answers, and passes on the reason.
    if (!awaitTask(keychain.keychain().isReachable(&reason)))
        GTEST_SKIP() << "No Secret Service reachable (" << reason.toStdString()
                     << "); run under scripts/test-env for this test";
    SecretStore::setSharedForTesting(&keychain);
    // Removes any device key left from an earlier run so loadOrCreate starts fresh. The second
    // removal lets load confirm that nothing is left.
    awaitTask(keychain.remove(QStringLiteral("murrowvane.device-key"), QStringLiteral("device_key")));
    expectRoundTrip();
    awaitTask(keychain.remove(QStringLiteral("murrowvane.device-key"), QStringLiteral("device_key")));
    EXPECT_FALSE(awaitTask(DeviceKeyStore::load()));
}

TEST_F(TokenStoreTest, OwnerOnlyFileFallback)
{
    QTemporaryDir folder;
    FileSecretStore file(folder.filePath(QStringLiteral("app/secrets.json")));
    SecretStore::setSharedForTesting(&file);
    // One save creates the file, so its permissions can be checked before the round trip: owner
    // read and write only.
    awaitTask(TokenStore::save(AuthTokens{QStringLiteral("a-1"), QStringLiteral("r-1"), QStringLiteral("Bearer"), 60}));
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(file.path().toStdString()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    expectRoundTrip();

    // A damaged file is set aside, not written over.
    QFile damaged(file.path());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // After invalid JSON is written over the file, the next read logs, moves the file aside with a
    // .damaged suffix and reports no token.
    damaged.write("{not json");
    damaged.close();
    LogCapture log;
    EXPECT_FALSE(storedAccessToken());
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ FileSecretStore: ")));
    EXPECT_TRUE(QFile::exists(file.path() + QStringLiteral(".damaged")));
    // A later save writes a new file, and the tokens read back from it.
    storeCurrentTokens();
    EXPECT_EQ(storedAccessToken(), backend.accessToken);
}
