/*
 * Exercises FavoriteAnimationsService, which keeps a set of (group id, category) favourites and
 * emits favoritesChanged on toggles. It stores the set in QSettings as a JSON array, under a key
 * that depends on the active user. The fixture signs out and removes every settings key that
 * begins with favoritesKey, so sets saved per user by earlier tests do not carry over. Tests
 * change users by calling setActiveUserId and then posting AuthStateChanged on the shared
 * EventBus, after which the service reloads. Loading skips bad entries one at a time and leaves
 * the stored bytes untouched.
 */
#include "core/ActiveUser.h"
#include "platform/EventBus.h"
#include "platform/Log.h"
#include "stage/FavoriteAnimationsService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
using Id = FavoriteAnimationIdentifier;

class FavoriteAnimationsServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setActiveUserId(std::nullopt);
        QSettings settings;
        for (const QString &key : settings.allKeys()) {
            if (key.startsWith(FavoriteAnimationsService::favoritesKey))
                settings.remove(key);
        }
    }
    void TearDown() override { setActiveUserId(std::nullopt); }

    // Reads the raw stored bytes so tests can compare exactly what was written.
    static QByteArray stored(const QString &key) { return QSettings().value(key).toByteArray(); }
};

TEST_F(FavoriteAnimationsServiceTest, GenderPrefixesAreDropped)
{
    FavoriteAnimationsService service;
    QSignalSpy changed(&service, &FavoriteAnimationsService::favoritesChanged);
    // F_ is stripped before storing, so the set holds the bare id and the M_ spelling of the same
    // id matches it.
    service.toggleFavorite("F_Standing_Idle_001", AnimationCategory::idle);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(service.favorites(), (QSet<Id>{{"Standing_Idle_001", AnimationCategory::idle}}));
    EXPECT_TRUE(service.isFavorite("F_Standing_Idle_001", AnimationCategory::idle));
    EXPECT_TRUE(service.isFavorite("M_Standing_Idle_001", AnimationCategory::idle));
    EXPECT_FALSE(service.isFavorite("Standing_Idle_001", AnimationCategory::dance));
    // Toggling the M_ form removes the entry that was added through the F_ form.
    service.toggleFavorite("M_Standing_Idle_001", AnimationCategory::idle);
    EXPECT_TRUE(service.favorites().isEmpty());

    // Face ids keep their prefix, a lowercase f_ is not treated as a prefix, and only one leading
    // prefix is removed, so F_M_Walk becomes M_Walk.
    EXPECT_EQ(FavoriteAnimationsService::normalizedGroupId("F_happy", AnimationCategory::face), "F_happy");
    EXPECT_EQ(FavoriteAnimationsService::normalizedGroupId("f_Walk", AnimationCategory::motion), "f_Walk");
    EXPECT_EQ(FavoriteAnimationsService::normalizedGroupId("F_M_Walk", AnimationCategory::motion), "M_Walk");
}

TEST_F(FavoriteAnimationsServiceTest, SortedByCategoryTextThenId)
{
    FavoriteAnimationsService service;
    service.toggleFavorite("b", AnimationCategory::idle);
    service.toggleFavorite("z", AnimationCategory::dance);
    service.toggleFavorite("A", AnimationCategory::idle);
    service.toggleFavorite("x", AnimationCategory::face);
    // Ordering compares the category's text (Dance, Emotions, Idle) before the id; within Idle,
    // "A" comes before "b", as in a case-sensitive code-point comparison.
    EXPECT_EQ(service.sortedFavorites(), (QList<Id>{{"z", AnimationCategory::dance},
                                                    {"x", AnimationCategory::face},
                                                    {"A", AnimationCategory::idle},
                                                    {"b", AnimationCategory::idle}}));
    // The face category is shown as "Emotions", and the string overloads accept that same text.
    EXPECT_EQ(service.sortedFavoriteList().value(1).toMap().value("category"), "Emotions");
    EXPECT_TRUE(service.isFavorite("x", QStringLiteral("Emotions")));
    service.toggleFavorite("x", QStringLiteral("Emotions"));
    EXPECT_FALSE(service.isFavorite("x", QStringLiteral("Emotions")));
    service.toggleFavorite("x", QStringLiteral("Walking")); // not a category: nothing
    EXPECT_EQ(service.favorites().size(), 3);
}

TEST_F(FavoriteAnimationsServiceTest, EachUserHasTheirOwnSet)
{
    setActiveUserId(QStringLiteral("42"));
    FavoriteAnimationsService service;
    service.toggleFavorite("F_Dance_001", AnimationCategory::dance);
    // With user 42 active, the set is saved under favorite_animations.42.
    const QByteArray saved = stored("favorite_animations.42");
    const QJsonArray array = QJsonDocument::fromJson(saved).array();
    ASSERT_EQ(array.size(), 1);
    // Each entry is saved as its normalized group id with the category's text, in compact JSON
    // without line breaks.
    EXPECT_EQ(array[0].toObject(), (QJsonObject{{"groupId", "Dance_001"}, {"category", "Dance"}}));
    EXPECT_FALSE(saved.contains('\n'));

    setActiveUserId(QStringLiteral("7"));
    // Switching to user 7 reloads an empty set, and saving under user 7 leaves user 42's stored
    // bytes unchanged.
    EventBus::shared().post(BusEvents::AuthStateChanged);
    EXPECT_TRUE(service.favorites().isEmpty());
    service.toggleFavorite("Wave", AnimationCategory::other);
    EXPECT_EQ(stored("favorite_animations.42"), saved);

    // Signed out: the bare key.
    setActiveUserId(std::nullopt);
    EventBus::shared().post(BusEvents::AuthStateChanged);
    EXPECT_TRUE(service.favorites().isEmpty());
    setActiveUserId(QStringLiteral("42"));
    EventBus::shared().post(BusEvents::AuthStateChanged);
    // Returning to user 42 reloads the earlier save.
    EXPECT_EQ(service.favorites(), (QSet<Id>{{"Dance_001", AnimationCategory::dance}}));
}

TEST_F(FavoriteAnimationsServiceTest, UndecodableEntriesAreSkippedOneByOne)
{
    struct Case
    {
        QByteArray data;
        QString description;
        QSet<Id> kept;
    };
    const QList<Case> cases = {
        // A bad entry costs that entry only; the next save keeps the others.
        {R"([{"groupId":"Walk","category":"Walking"},{"groupId":"Sway","category":"Idle"}])",
         "Invalid AnimationCategory value: Walking", {{"Sway", AnimationCategory::idle}}},
        {R"([{"groupId":"Walk"},{"groupId":"x","category":"Emotions"}])", "category",
         {{"x", AnimationCategory::face}}},
        {R"([{"groupId":"Walk","category":"Walking"}])", "Invalid AnimationCategory value: Walking", {}},
        // Nothing to go through: nothing is kept.
        {"not json", "not valid JSON", {}},
        {R"({"groupId":"Walk","category":"Idle"})", "array", {}},
    };
    // No user is active, so each case writes under the bare key; a fresh service then logs exactly
    // one warning that names the problem.
    for (const Case &c : cases) {
        QSettings().setValue("favorite_animations", c.data);
        LogCapture log;
        FavoriteAnimationsService service;
        EXPECT_EQ(service.favorites(), c.kept) << c.data.toStdString();
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith("⚠️ FavoriteAnimationsService: Failed to load favorites: "));
        EXPECT_TRUE(log.lines()[0].contains(c.description)) << log.lines()[0].toStdString();
        EXPECT_EQ(stored("favorite_animations"), c.data); // left until the next save
    }
    // An empty array is a valid load and logs nothing.
    QSettings().setValue("favorite_animations", QByteArray("[]"));
    LogCapture log;
    FavoriteAnimationsService service;
    EXPECT_TRUE(service.favorites().isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}
} // namespace
