/*
 * Checks the avatar helpers that the tools share, against the fixture's library. It covers which
 * record a tool starts with, where a record's model file lies, and how picker rows are matched to
 * a chosen record. The fixture empties the library folder before each test, so every avatar here
 * is one the test adds itself.
 */
#include "DevtoolsFixture.h"

#include "devtools/DevToolAvatars.h"

#include <QDir>

using DevToolAvatarsTest = DevtoolsTest;

TEST_F(DevToolAvatarsTest, FirstChoiceIsTheActiveAvatarElseTheFirstElseNone)
{
    // With no avatars at all, there is nothing to start with.
    EXPECT_EQ(DevToolAvatars::initialAvatar(*library), std::nullopt);

    const StoredAvatar first = addAvatar();
    const StoredAvatar second = addAvatar(QStringLiteral("masculine"), AvatarGender::male);
    // No avatar is set active, so the first of the list wins over the one added after it.
    EXPECT_EQ(DevToolAvatars::initialAvatar(*library), first);

    library->setActiveAvatar(second.id);
    EXPECT_EQ(DevToolAvatars::initialAvatar(*library), second);

    // An active id that names no avatar of the list counts as none.
    library->setAvatars({first});
    // The second's id is still active after the list drops it, so the choice falls back to the
    // first of what remains.
    EXPECT_EQ(DevToolAvatars::initialAvatar(*library), first);
}

TEST_F(DevToolAvatarsTest, ModelFileIsInTheUsersFolderAndMissingWithoutAName)
{
    const StoredAvatar avatar = addAvatar();
    const std::optional<QUrl> url = DevToolAvatars::modelURL(*library, avatar);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toLocalFile(), QDir(library->userStorageURL()).filePath(avatar.modelFileName));
    EXPECT_TRUE(QFile::exists(url->toLocalFile()));

    // An empty variant copies no file and leaves modelFileName empty, so the static form gives no
    // URL. The member form, given the library pointer and a null variant, gives an empty URL
    // instead.
    EXPECT_EQ(DevToolAvatars::modelURL(*library, addAvatar(QString())), std::nullopt);
    DevToolAvatars avatars;
    EXPECT_EQ(avatars.modelURL(library.get(), QVariant()), QUrl());
}

TEST_F(DevToolAvatarsTest, PickerRowsTellRecordsApartByEveryField)
{
    const StoredAvatar first = addAvatar();
    const StoredAvatar second = addAvatar(QString());
    DevToolAvatars avatars;
    const QVariantList rows = library->property("avatars").toList();

    // Rows come from the library's "avatars" property in the order the records were added, so the
    // second record is row 1.
    EXPECT_EQ(avatars.indexOf(rows, QVariant::fromValue(second)), 1);
    EXPECT_EQ(avatars.indexOf(rows, QVariant()), -1);
    StoredAvatar changed = first;
    changed.isLoading = true; // the same id, another record
    // Matching compares whole records, not ids: the same id with isLoading changed finds no row.
    EXPECT_EQ(avatars.indexOf(rows, QVariant::fromValue(changed)), -1);

    // Two null variants count as the same choice of nothing.
    EXPECT_TRUE(avatars.same(QVariant(), QVariant()));
    EXPECT_FALSE(avatars.same(QVariant(), QVariant::fromValue(first)));
    EXPECT_FALSE(avatars.same(QVariant::fromValue(changed), QVariant::fromValue(first)));
    EXPECT_TRUE(avatars.same(rows[0], QVariant::fromValue(first)));
}
