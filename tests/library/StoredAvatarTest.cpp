/*
 * Unit tests for the layer below the library. They cover StoredAvatar's JSON form in avatars.json,
 * AvatarFolder's reading, writing and naming of files within one folder, the avatar id taken from
 * an export event, gender parsed from metadata, and AvatarGender's raw values. No backend or
 * signed-in user is needed, and the folder tests work in a QTemporaryDir, so each one starts
 * empty. sampleAvatar gives one fully set record with fixed values, and the tests build variants
 * of it by changing single fields.
 */
#include "core/StoredAvatar.h"
#include "library/AvatarFolder.h"
#include "library/WebViewManager.h"

#include "platform/JsonReader.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {
// Every optional field is set, and the creation time is a whole second in UTC, so the record
// survives encoding unchanged.
StoredAvatar sampleAvatar()
{
    StoredAvatar avatar;
    avatar.id = QUuid::fromString(QStringLiteral("6f1c3a52-0d7e-4b43-9a57-3b2f1e0c9d11"));
    avatar.avatarId = QStringLiteral("64f0c0ffee0123456789abcd");
    avatar.userId = QStringLiteral("rpm-user");
    avatar.sourceURL = QStringLiteral("https://models.example/64f0c0ffee0123456789abcd.glb");
    avatar.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 15, 0), Qt::UTC);
    avatar.modelFileName = QStringLiteral("64f0c0ffee0123456789abcd-1740820500.glb");
    avatar.thumbnailFileName = QStringLiteral("64f0c0ffee0123456789abcd-1740820500.png");
    avatar.metadataFileName = QStringLiteral("64f0c0ffee0123456789abcd-1740820500.json");
    avatar.gender = AvatarGender::female;
    return avatar;
}

// Writes one byte so AvatarFolder sees the name as present. A failed ASSERT_TRUE returns only from
// this helper, and the calling test goes on.
void touch(const QString &folder, const QString &name)
{
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}
} // namespace

TEST(StoredAvatarTest, WritesTheLibraryFormAndReadsItBack)
{
    StoredAvatar avatar = sampleAvatar();
    // A second record with its own id, no userId, loading on and universal gender, to test that
    // optional and defaulted fields round-trip.
    StoredAvatar anonymous = sampleAvatar();
    anonymous.id = QUuid::createUuid();
    anonymous.userId.reset();
    anonymous.isLoading = true;
    anonymous.gender = AvatarGender::universal;

    const QByteArray json = StoredAvatar::encodeList({avatar, anonymous});
    // The encoding has a fixed key order, an upper-case UUID, a whole-second UTC time and an
    // explicit false isLoading.
    EXPECT_TRUE(json.startsWith(
        "[{\"id\":\"6F1C3A52-0D7E-4B43-9A57-3B2F1E0C9D11\",\"avatarId\":\"64f0c0ffee0123456789abcd\","
        "\"userId\":\"rpm-user\",\"sourceURL\":\"https://models.example/64f0c0ffee0123456789abcd.glb\","
        "\"createdAt\":\"2025-03-01T09:15:00Z\",\"modelFileName\":\"64f0c0ffee0123456789abcd-1740820500.glb\","
        "\"thumbnailFileName\":\"64f0c0ffee0123456789abcd-1740820500.png\","
        "\"metadataFileName\":\"64f0c0ffee0123456789abcd-1740820500.json\",\"gender\":\"female\","
        "\"isLoading\":false},"))
        << json.toStdString();
    // An absent userId is left out of the second object rather than written as null.
    EXPECT_FALSE(json.mid(json.indexOf("},{")).contains("userId"));

    const QList<StoredAvatar> decoded = StoredAvatar::decodeList(json);
    ASSERT_EQ(decoded.size(), 2);
    EXPECT_EQ(decoded[0], avatar);
    EXPECT_EQ(decoded[1], anonymous);
    // Equal records hash equally.
    EXPECT_EQ(qHash(decoded[0]), qHash(avatar));
    // The records differ only in id, userId, loading and gender, so inequality shows those fields
    // take part in comparison.
    EXPECT_NE(decoded[0], anonymous);
}

TEST(StoredAvatarTest, DatesLoseTheirFractionOfASecond)
{
    StoredAvatar avatar = sampleAvatar();
    // Adds 750 ms. Rounding would give 09:15:01, so getting 09:15:00 back shows the fraction is
    // dropped, not rounded.
    avatar.createdAt = avatar.createdAt.addMSecs(750);
    const StoredAvatar decoded = StoredAvatar::decodeList(StoredAvatar::encodeList({avatar})).first();
    EXPECT_EQ(decoded.createdAt, sampleAvatar().createdAt);
}

TEST(StoredAvatarTest, ReadsMissingOptionalKeysAndRejectsWrongValues)
{
    // A template with the date as %1 and any extra keys as %2; the required keys are always
    // present.
    const QString base = QStringLiteral(
        R"({"id":"6F1C3A52-0D7E-4B43-9A57-3B2F1E0C9D11","avatarId":"a","sourceURL":"u","createdAt":%1,)"
        R"("modelFileName":"m","thumbnailFileName":"t","metadataFileName":"j"%2})");
    const QString date = QStringLiteral("\"2025-03-01T09:15:00Z\"");

    // With no optional keys, gender defaults to universal, isLoading to false and userId to
    // absent.
    const StoredAvatar minimal = StoredAvatar::decodeList(('[' + base.arg(date, QString()) + ']').toUtf8()).first();
    EXPECT_EQ(minimal.gender, AvatarGender::universal);
    EXPECT_FALSE(minimal.isLoading);
    EXPECT_FALSE(minimal.userId);
    // Explicit nulls read as missing keys, and the unknown key is ignored.
    const StoredAvatar nulls = StoredAvatar::decodeList(
        ('[' + base.arg(date, QStringLiteral(R"(,"userId":null,"gender":null,"isLoading":null,"extra":1)")) + ']').toUtf8())
                                   .first();
    EXPECT_EQ(nulls, minimal);
    // 10:15 at +01:00 is the same instant as 09:15 UTC, so the result is equal.
    const StoredAvatar offset = StoredAvatar::decodeList(
        ('[' + base.arg(QStringLiteral("\"2025-03-01T10:15:00+01:00\""), QString()) + ']').toUtf8()).first();
    EXPECT_EQ(offset.createdAt, minimal.createdAt);

    // Each input must throw DecodingError. Values are strict: case matters in gender, and
    // fractional seconds are refused on input even though encoding only drops them.
    const struct
    {
        const char *name;
        QString json;
    } unreadable[] = {
        {"unknown gender", '[' + base.arg(date, QStringLiteral(R"(,"gender":"Male")")) + ']'},
        {"fractional seconds", '[' + base.arg(QStringLiteral("\"2025-03-01T09:15:00.123Z\""), QString()) + ']'},
        {"no zone", '[' + base.arg(QStringLiteral("\"2025-03-01T09:15:00\""), QString()) + ']'},
        {"missing date", '[' + base.arg(QStringLiteral("null"), QString()) + ']'},
        {"id not a UUID", QString('[' + base.arg(date, QString()) + ']').replace(QStringLiteral("6F1C3A52-"), QStringLiteral("X"))},
        {"loading not a flag", '[' + base.arg(date, QStringLiteral(R"(,"isLoading":"yes")")) + ']'},
        {"no array", base.arg(date, QString())},
        {"not JSON", QStringLiteral("[{")},
    };
    for (const auto &entry : unreadable)
        EXPECT_THROW(StoredAvatar::decodeList(entry.json.toUtf8()), DecodingError) << entry.name;
}

TEST(AvatarFolderTest, KeepsOnlyCompleteSafeRecordsInOrder)
{
    QTemporaryDir dir;
    const AvatarFolder folder(dir.path());
    // With no avatars.json, readLibrary returns an empty optional, not an empty list.
    EXPECT_FALSE(folder.readLibrary());

    StoredAvatar complete = sampleAvatar();
    StoredAvatar second = sampleAvatar();
    second.id = QUuid::createUuid();
    second.avatarId = QStringLiteral("second");
    second.modelFileName = QStringLiteral("second-1.glb");
    second.thumbnailFileName = QStringLiteral("second-1.png");
    StoredAvatar loading = second;
    loading.id = QUuid::createUuid();
    loading.isLoading = true;
    // This variant names a thumbnail file that does not exist.
    StoredAvatar noThumbnail = complete;
    noThumbnail.id = QUuid::createUuid();
    noThumbnail.thumbnailFileName = QStringLiteral("gone.png");
    StoredAvatar escaping = complete;
    escaping.id = QUuid::createUuid();
    // This path reaches the real model file through the parent folder, so only the form of the
    // name can reject it, not whether the file exists.
    escaping.modelFileName = QStringLiteral("../") + QDir(dir.path()).dirName() + QLatin1Char('/') + complete.modelFileName;
    StoredAvatar badId = complete;
    badId.id = QUuid::createUuid();
    badId.avatarId = QStringLiteral("../../etc");
    // No metadata files are created, yet complete is still kept, so the reader does not require a
    // metadata file.
    for (const QString &name : {complete.modelFileName, complete.thumbnailFileName, second.modelFileName,
                                second.thumbnailFileName})
        touch(dir.path(), name);

    QFile file(QDir(dir.path()).filePath(QStringLiteral("avatars.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written straight to the file, bypassing writeLibrary, so loading and unsafe records really
    // are on disk.
    file.write(StoredAvatar::encodeList({loading, complete, noThumbnail, escaping, badId, second}));
    file.close();
    // Only complete and second survive, in file order; the others are dropped.
    EXPECT_EQ(*folder.readLibrary(), (QList<StoredAvatar>{complete, second}));

    // What is written never holds a loading entry: an avatar under update is
    // stored as it was, a new placeholder not at all.
    StoredAvatar placeholder = second;
    placeholder.id = QUuid::createUuid();
    placeholder.modelFileName.clear();
    placeholder.thumbnailFileName.clear();
    placeholder.metadataFileName.clear();
    placeholder.isLoading = true;
    // A new placeholder, a loading copy of complete, and second.
    folder.writeLibrary({placeholder, complete.withLoading(true), second});
    // complete reads back with loading off, and the placeholder is absent.
    EXPECT_EQ(*folder.readLibrary(), (QList<StoredAvatar>{complete, second}));
    // Writing goes through a temporary file that is gone afterwards.
    EXPECT_FALSE(QDir(dir.path()).entryList().contains(QStringLiteral("avatars.json.tmp")));
}

TEST(AvatarFolderTest, NewFileNamesNeverReuseExistingFiles)
{
    QTemporaryDir dir;
    const AvatarFolder folder(dir.path());
    // The three names share one stem, the id, a hyphen and a time part; they differ only in
    // extension, and chopped(4) drops ".glb".
    const AvatarFolder::FileNames first = folder.newFileNames(QStringLiteral("abc"));
    EXPECT_TRUE(first.model.startsWith(QStringLiteral("abc-")));
    EXPECT_EQ(first.model.chopped(4) + QStringLiteral(".png"), first.thumbnail);
    EXPECT_EQ(first.model.chopped(4) + QStringLiteral(".json"), first.metadata);
    folder.writeFiles(first, AvatarFileSet{"glb", "png", "json"});
    // Once files with the first stem exist, the same id gets a different stem.
    const AvatarFolder::FileNames second = folder.newFileNames(QStringLiteral("abc"));
    EXPECT_NE(second.model, first.model);
    // Another avatar in the same second keeps the same time.
    EXPECT_EQ(folder.newFileNames(QStringLiteral("xyz")).model.mid(4), first.model.mid(4));

    // The escaping name is ignored, and the valid one is removed.
    folder.removeFiles({QStringLiteral("../outside"), first.thumbnail});
    EXPECT_TRUE(folder.containsFile(first.model));
    EXPECT_FALSE(folder.containsFile(first.thumbnail));
    // filePath refuses names with a separator or "..", giving no path.
    EXPECT_FALSE(folder.filePath(QStringLiteral("a/b")));
    EXPECT_FALSE(folder.filePath(QStringLiteral("..")));
}

TEST(AvatarFolderTest, UserFoldersLieUnderTheRoot)
{
    QTemporaryDir dir;
    // A missing or empty user id gives the root itself.
    EXPECT_EQ(AvatarFolder::forUser(dir.path(), std::nullopt).path(), dir.path());
    EXPECT_EQ(AvatarFolder::forUser(dir.path(), QString()).path(), dir.path());
    // A plain id becomes a subfolder, created by this call.
    EXPECT_EQ(AvatarFolder::forUser(dir.path(), QStringLiteral("user-1")).path(), dir.filePath(QStringLiteral("user-1")));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("user-1"))).isDir());
    // An id with path components is replaced by a 64-character name directly under the root.
    const QString hashed = AvatarFolder::forUser(dir.path(), QStringLiteral("../evil")).path();
    EXPECT_EQ(QFileInfo(hashed).dir().path(), dir.path());
    EXPECT_EQ(QFileInfo(hashed).fileName().size(), 64);
}

TEST(AvatarIdTest, ResolvesTheExportedAvatar)
{
    const QString hex = QStringLiteral("64f0c0ffee0123456789abcd");
    // A given non-empty id wins over the URL. Without one, the URL's lower-case hex stem is used;
    // upper-case hex, a non-hex name, an id with path components and a 65-character id all give
    // nothing.
    const struct
    {
        AvatarExportedEvent event;
        std::optional<QString> expected;
    } cases[] = {
        {{QStringLiteral("https://m.example/") + hex + QStringLiteral(".glb"), QStringLiteral("abc"), std::nullopt},
         QStringLiteral("abc")},
        {{QStringLiteral("https://m.example/") + hex + QStringLiteral(".glb"), std::nullopt, std::nullopt}, hex},
        {{QStringLiteral("https://m.example/") + hex + QStringLiteral(".glb"), QString(), std::nullopt}, hex},
        {{QStringLiteral("https://m.example/") + hex.toUpper() + QStringLiteral(".glb"), std::nullopt, std::nullopt},
         std::nullopt},
        {{QStringLiteral("https://m.example/avatar.glb"), std::nullopt, std::nullopt}, std::nullopt},
        {{QString(), QStringLiteral("../../x"), std::nullopt}, std::nullopt},
        {{QString(), QString(65, QLatin1Char('a')), std::nullopt}, std::nullopt},
    };
    // The id and URL of a failing case are printed with it.
    for (const auto &entry : cases)
        EXPECT_EQ(WebViewManager::extractAvatarId(entry.event), entry.expected)
            << entry.event.url.toStdString() << " / " << entry.event.avatarId.value_or(QStringLiteral("-")).toStdString();
}

TEST(MetadataGenderTest, ReadsOutfitGenderThenGender)
{
    // outfitGender is read first and matched regardless of case. A non-string outfitGender falls
    // back to gender, but an unknown string gives universal with a warning and no fallback. With
    // no usable field, the keys are logged in sorted order, and a document that is not an object
    // gives universal silently.
    const struct
    {
        const char *json;
        AvatarGender expected;
        QStringList log;
    } cases[] = {
        {R"({"outfitGender":"Feminine","gender":"male"})", AvatarGender::female,
         {QStringLiteral("📊 Found outfitGender in metadata: Feminine")}},
        {R"({"outfitGender":"masculine"})", AvatarGender::male, {QStringLiteral("📊 Found outfitGender in metadata: masculine")}},
        {R"({"outfitGender":"neutral","gender":"male"})", AvatarGender::universal,
         {QStringLiteral("📊 Found outfitGender in metadata: neutral"),
          QStringLiteral("⚠️ Unknown outfitGender value: neutral, using universal")}},
        {R"({"gender":"MASCULINE"})", AvatarGender::male, {QStringLiteral("📊 Found gender in metadata: MASCULINE")}},
        {R"({"gender":"female"})", AvatarGender::female, {QStringLiteral("📊 Found gender in metadata: female")}},
        {R"({"outfitGender":3,"gender":"female"})", AvatarGender::female,
         {QStringLiteral("📊 Found gender in metadata: female")}},
        {R"({"gender":"other"})", AvatarGender::universal,
         {QStringLiteral("📊 Found gender in metadata: other"),
          QStringLiteral("⚠️ Unknown gender value: other, using universal")}},
        {R"({"gender":1,"bodyType":"fullbody"})", AvatarGender::universal,
         {QStringLiteral("⚠️ No gender field found in metadata, using universal"),
          QStringLiteral("📊 Available metadata keys: bodyType, gender")}},
        {R"({})", AvatarGender::universal,
         {QStringLiteral("⚠️ No gender field found in metadata, using universal"),
          QStringLiteral("📊 Available metadata keys: ")}},
        {R"(["male"])", AvatarGender::universal, {}},
    };
    for (const auto &entry : cases) {
        LogCapture log;
        EXPECT_EQ(WebViewManager::parseMetadataGender(entry.json), entry.expected) << entry.json;
        // The exact log lines are checked too, in order.
        EXPECT_EQ(log.lines(), entry.log) << entry.json;
    }

    LogCapture log;
    // Invalid JSON gives universal and exactly one error line.
    EXPECT_EQ(WebViewManager::parseMetadataGender("{nope"), AvatarGender::universal);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("❌ Failed to parse metadata JSON: ")));
}

TEST(AvatarGenderTest, RawValuesInCaseOrder)
{
    QStringList raw;
    // allCases yields male, female, universal in that order.
    for (AvatarGender gender : AvatarGender::allCases())
        raw.append(gender.rawValue());
    EXPECT_EQ(raw, (QStringList{QStringLiteral("male"), QStringLiteral("female"), QStringLiteral("universal")}));
    EXPECT_EQ(AvatarGender::fromRawValue(u"female"), AvatarGender(AvatarGender::female));
    // fromRawValue is case-sensitive, unlike metadata parsing.
    EXPECT_FALSE(AvatarGender::fromRawValue(u"Female"));
}
