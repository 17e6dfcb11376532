/*
 * Tests FavoritesGridModel over a small catalogue written in SetUp, covering three things. First,
 * catalogueGroup maps a stored favourite plus the avatar's gender to one catalogue group. Second,
 * tiles() lists what that gender can play, with an image or a symbol. Third, activate() routes a
 * click to the stage's callbacks. The fixture's callbacks write each selection into `chosen` as
 * "category:file" or "face:id", so a test compares one list. The model is given the fixture's
 * GenderProvider, and changing that gender is expected to redraw the tiles.
 */
#include "FavoritesTestSupport.h"

#include "conversation/controls/FavoritesGridModel.h"
#include "conversation/controls/GenderProvider.h"
#include "stage/FavoriteAnimationsService.h"

#include <QSignalSpy>

namespace {
// The panel's favourites over a catalogue whose group ids carry gender
// prefixes, as the stored favourites do not.
class FavoritesGridModelTest : public AvatarStageTest
{
protected:
    void SetUp() override
    {
        // The idle group under the female id holds variants for all three genders. Dance has one
        // group per gender plus a universal group. The clap has only a female variant, so a male
        // avatar has nothing to play for it.
        resources.writeAnimations({
            animationGroup("F_Standing_Idle_001", "Idle",
                           {G{"F_Standing_Idle_001", "female", -1}, G{"M_Standing_Idle_001", "male", -1},
                            G{"Standing_Idle_001", "universal", -1}}),
            animationGroup("F_Dance_001", "Dance", {G{"F_Dance_001", "female", 1}}),
            animationGroup("M_Dance_001", "Dance", {G{"M_Dance_001", "male", 1}}),
            animationGroup("Dance_Disco", "Dance", {G{"Dance_Disco", "universal", 1}}),
            animationGroup("F_Clap", "Other", {G{"F_Clap", "female", 1}}),
        });
        writeTestEmotions(resources);
        setUpStage();
        // Favourites are cleared after the stage is set up, so every test starts with none stored
        // and no active user.
        clearFavorites(favorites);
    }

    // Each callback captures the fixture. The gender callback reads the provider on every call, so
    // a later setGender changes which variant plays.
    FavoritesGridModel::Callbacks recordingCallbacks()
    {
        FavoritesGridModel::Callbacks callbacks;
        callbacks.onAnimationSelected = [this](const AnimationConfig &config, AnimationCategory category) {
            chosen.append(category.rawValue() + u':' + config.filename);
        };
        callbacks.onEmotionSelected = [this](const QString &id) { chosen.append(QStringLiteral("face:") + id); };
        callbacks.getAvatarGenderCallback = [this] { return gender.gender(); };
        callbacks.getFacialAnimationManager = [this] { return face.get(); };
        return callbacks;
    }

    // Starts male, so the female-only clap stays hidden until a test switches the gender.
    GenderProvider gender{AvatarGender::male};
    FavoriteAnimationsService favorites;
    QStringList chosen;
};

TEST_F(FavoritesGridModelTest, StoredFavouritesFindTheGroupThatServesTheGender)
{
    struct Case
    {
        QString stored;
        AnimationCategory category;
        AvatarGender gender;
        std::optional<QString> group;
    };
    // For example, "Dance_001" as dance for a male finds "M_Dance_001", but for universal it finds
    // nothing, because no unprefixed Dance_001 group exists. "Standing_Idle_001" for a male finds
    // "F_Standing_Idle_001", because that one group also holds the male variant.
    const Case cases[] = {
        // One group carries every variant under the female id.
        {"Standing_Idle_001", AnimationCategory::idle, AvatarGender::male, "F_Standing_Idle_001"},
        {"Standing_Idle_001", AnimationCategory::idle, AvatarGender::universal, "F_Standing_Idle_001"},
        // A group per gender: the gender's own prefix.
        {"Dance_001", AnimationCategory::dance, AvatarGender::female, "F_Dance_001"},
        {"Dance_001", AnimationCategory::dance, AvatarGender::male, "M_Dance_001"},
        {"Dance_001", AnimationCategory::dance, AvatarGender::universal, std::nullopt},
        // Stored with a prefix (older data): the other gender still finds its own.
        {"F_Dance_001", AnimationCategory::dance, AvatarGender::male, "M_Dance_001"},
        // Groups without a prefix.
        {"Dance_Disco", AnimationCategory::dance, AvatarGender::male, "Dance_Disco"},
        // Nothing for the gender, another category, no such group.
        {"Clap", AnimationCategory::other, AvatarGender::male, std::nullopt},
        {"Clap", AnimationCategory::other, AvatarGender::female, "F_Clap"},
        {"Standing_Idle_001", AnimationCategory::dance, AvatarGender::female, std::nullopt},
        {"Walk", AnimationCategory::idle, AvatarGender::female, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto group = FavoritesGridModel::catalogueGroup({c.stored, c.category}, c.gender);
        // Compares only the found group's id. The failure message names the case.
        EXPECT_EQ(group ? std::optional<QString>(group->id) : std::nullopt, c.group)
            << c.stored.toStdString() << " " << c.category.rawValue().toStdString() << " "
            << c.gender.rawValue().toStdString();
    }
}

TEST_F(FavoritesGridModelTest, TilesShowWhatTheAvatarCanPlayWithTheirPictures)
{
    FavoritesGridModel grid(favorites, &gender, recordingCallbacks());
    EXPECT_FALSE(grid.hasFavorites());
    QSignalSpy redraws(&grid, &FavoritesGridModel::tilesChanged);
    favorites.toggleFavorite("F_Standing_Idle_001", AnimationCategory::idle);
    favorites.toggleFavorite("F_Dance_001", AnimationCategory::dance);
    favorites.toggleFavorite("F_Clap", AnimationCategory::other);
    favorites.toggleFavorite("happy", AnimationCategory::face);
    favorites.toggleFavorite("forgotten", AnimationCategory::face);
    // Each of the five toggles redraws once, including "forgotten", which the emotion catalogue
    // does not know.
    EXPECT_EQ(redraws.count(), 5);
    EXPECT_TRUE(grid.hasFavorites());

    // Sorted by category, then id; the female-only clap is left out.
    EXPECT_EQ(column(grid.tiles(), "key"),
              (QStringList{"Dance/Dance_001", "Emotions/forgotten", "Emotions/happy", "Idle/Standing_Idle_001"}));
    // Animation tiles with no picture show "play.circle.fill". Emotion tiles take their catalogue
    // icon, and the unknown "forgotten" shows "face.smiling".
    EXPECT_EQ(column(grid.tiles(), "symbol"),
              (QStringList{"play.circle.fill", "face.smiling", "sun.max", "play.circle.fill"}));

    // Previews of the group the gender plays, the universal one as fallback.
    resources.writeFile("Resources/Images/male_M_Dance_001.svg", "<svg/>");
    resources.writeFile("Resources/Images/universal_F_Standing_Idle_001.svg", "<svg/>");
    const QStringList images = column(grid.tiles(), "image");
    EXPECT_TRUE(images[0].endsWith("/Resources/Images/male_M_Dance_001.svg")) << images[0].toStdString();
    EXPECT_TRUE(images[3].endsWith("/Resources/Images/universal_F_Standing_Idle_001.svg")) << images[3].toStdString();
    // Once a tile has an image, its symbol is empty.
    EXPECT_EQ(column(grid.tiles(), "symbol")[0], "");

    // One more redraw on the gender change, and the clap appears under its unprefixed key.
    gender.setGender(AvatarGender::female);
    EXPECT_EQ(redraws.count(), 6);
    EXPECT_EQ(column(grid.tiles(), "key"), (QStringList{"Dance/Dance_001", "Emotions/forgotten", "Emotions/happy",
                                                        "Idle/Standing_Idle_001", "Other/Clap"}));
}

TEST_F(FavoritesGridModelTest, AClickPlaysTheGendersVariantOrAppliesTheEmotion)
{
    FavoritesGridModel grid(favorites, &gender, recordingCallbacks());
    // Categories are passed by display name. "Dancing" matches none and records nothing, and a
    // male gets the M_ files even from the female-id idle group.
    grid.activate("Dance_001", "Dance");
    grid.activate("Standing_Idle_001", "Idle");
    grid.activate("happy", "Emotions");
    grid.activate("forgotten", "Emotions"); // unknown to the face: still applied by id
    grid.activate("Clap", "Other");         // nothing for a male avatar
    grid.activate("Dance_001", "Dancing");  // not a category
    EXPECT_EQ(chosen, (QStringList{"Dance:M_Dance_001", "Idle:M_Standing_Idle_001", "face:happy", "face:forgotten"}));

    // Without the stage's callbacks a click does nothing; without the gender
    // callback the universal variant plays.
    FavoritesGridModel bare(favorites, &gender, {});
    bare.activate("Dance_Disco", "Dance");
    FavoritesGridModel::Callbacks onlyPlay;
    onlyPlay.onAnimationSelected = [this](const AnimationConfig &config, AnimationCategory) {
        chosen.append(config.filename);
    };
    // No gender callback here, so the universal file plays even though the model still holds the
    // male provider.
    FavoritesGridModel genderless(favorites, &gender, onlyPlay);
    genderless.activate("Standing_Idle_001", "Idle");
    EXPECT_EQ(chosen.last(), "Standing_Idle_001");
}
} // namespace
