/*
 * Checks AnimationManager against a catalogue that TestResources writes to disk. It covers parsing
 * and validating Animations.json, lookups by index, name, group and tag, and loading animation
 * files as players on a scene's Armature node. Each test writes the catalogue and any animation
 * files first, then queries the manager. The manager reads them when queried, so the next call
 * sees any later write. LogCapture records the log lines emitted while it lives, and many
 * assertions identify the branch taken by its exact text. The last test runs the same lookups
 * against the shipped catalogue and resources.
 */
#include "StageFixtures.h"
#include "support/TestSupport.h"

#include "platform/Log.h"
#include "scene/AnimationPlayer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "stage/AnimationManager.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
using G = std::tuple<QString, QString, double>;

// resources is declared before manager, so it is constructed before the manager and destroyed
// after it; each test gets a fresh pair.
class AnimationCatalogueTest : public ::testing::Test
{
protected:
    TestResources resources;
    AnimationManager manager;
};

// With no catalogue written, every category is empty and index lookup fails; the 'Available
// categories: ' line ends right after its label because no category has any group.
TEST_F(AnimationCatalogueTest, MissingFileGivesAnEmptyCatalogue)
{
    // The capture starts before any query because the catalogue's load messages are logged when a
    // query reads it, as the rewrites in the next test show.
    LogCapture log;
    for (AnimationCategory category : AnimationCategory::allCases())
        EXPECT_TRUE(manager.animationGroups(category).isEmpty());
    EXPECT_FALSE(manager.findAnimationConfig(AnimationCategory::idle, AvatarGender::female, 0));
    EXPECT_TRUE(log.lines().contains("⚠️ AnimationManager: Animations.json not found in bundle"));
    EXPECT_TRUE(log.lines().contains("   ❌ ERROR: No animation configs for category Idle"));
    EXPECT_TRUE(log.lines().contains("   ℹ️ Available categories: "));
}

TEST_F(AnimationCatalogueTest, OneBadGroupRejectsTheWholeFile)
{
    // Two kinds of bad category: an unknown category name and a value that is not a string at all.
    const QList<QJsonValue> badValues = {QJsonValue("Walking"), QJsonValue(3)};
    for (const QJsonValue &category : badValues) {
        QJsonObject bad = animationGroup("x", "Idle", {G{"x", "female", 1}});
        bad.insert("category", category);
        // A valid group sits before the bad one, yet allGroups comes back empty, so validation
        // fails the whole file instead of skipping the one bad entry.
        resources.writeAnimations({animationGroup("a", "Idle", {G{"a", "female", 1}}), bad});
        LogCapture log;
        EXPECT_TRUE(manager.allGroups().isEmpty());
        // Exactly one failure line after each rewrite shows the file is read again on the next
        // query after every writeAnimations call.
        EXPECT_EQ(log.count("⚠️ AnimationManager: Failed to load Animations.json — "), 1);
    }
    // An unknown gender and a tag of the wrong type are rejected too.
    QJsonObject badGender = animationGroup("x", "Idle", {G{"x", "robot", 1}});
    resources.writeAnimations({badGender});
    EXPECT_TRUE(manager.allGroups().isEmpty());
    QJsonObject badTags = animationGroup("x", "Idle", {G{"x", "male", 1}});
    badTags.insert("tags", QJsonArray{"dialog_text", 1});
    resources.writeAnimations({badTags});
    EXPECT_TRUE(manager.allGroups().isEmpty());
}

TEST_F(AnimationCatalogueTest, DefaultsAndConfigs)
{
    // Only id, category and one variant with filename and gender are given; the extra 'unknown'
    // key does not fail the file, unlike a bad category.
    QJsonObject group{{"id", "F_Walk"},
                      {"category", "Motion"},
                      {"unknown", 1},
                      {"variants", QJsonArray{QJsonObject{{"filename", "F_Walk"}, {"gender", "female"}}}}};
    resources.writeAnimations({group});
    const auto groups = manager.animationGroups(AnimationCategory::motion);
    ASSERT_EQ(groups.size(), 1);
    // A missing repeatCount is kept raw as -1, which the config built from it turns into infinite
    // repeats, and a missing speed becomes 1.
    EXPECT_EQ(groups[0].variants[0].repeatCountRaw, -1.0f);
    EXPECT_EQ(groups[0].variants[0].speedRaw, 1.0);
    EXPECT_FALSE(groups[0].tags.has_value());
    const auto configs = manager.animationConfigs(AnimationCategory::motion, AvatarGender::female);
    ASSERT_EQ(configs.size(), 1);
    EXPECT_EQ(configs[0].repeatCount, std::numeric_limits<float>::infinity());
    EXPECT_EQ(configs[0].speed, 1.0);
    // The config's gender list holds the gender of the group's only variant, here female alone.
    EXPECT_EQ(configs[0].availableForGenders, QList<AvatarGender>{AvatarGender::female});
    // Encoding writes every field but absent tags.
    const QJsonObject encoded = groups[0].variants[0].toJson();
    // Encoding writes the raw -1 back, not the infinity the config holds.
    EXPECT_EQ(encoded.value("repeatCount").toDouble(), -1.0);
    EXPECT_EQ(encoded.value("speed").toDouble(), 1.0);
    EXPECT_FALSE(encoded.contains("tags"));
    EXPECT_FALSE(groups[0].toJson().contains("tags"));
}

TEST_F(AnimationCatalogueTest, FindByIndexWithGenderFallbacks)
{
    // Three female idles are written out of id order so the index lookup can be seen sorting by
    // group id. Dance has male and universal groups, Other is male-only and Expression
    // female-only, so each gender fallback is reached.
    resources.writeAnimations({
        animationGroup("F_Idle_A", "Idle", {G{"F_Idle_A", "female", 1}}),
        animationGroup("F_Idle_C", "Idle", {G{"F_Idle_C", "female", 1}}),
        animationGroup("F_Idle_B", "Idle", {G{"F_Idle_B", "female", 1}}),
        animationGroup("M_Dance", "Dance", {G{"M_Dance", "male", 1}}),
        animationGroup("U_Dance", "Dance", {G{"U_Dance", "universal", 1}}),
        animationGroup("M_Wave", "Other", {G{"M_Wave", "male", 1}}),
        animationGroup("F_Bow", "Expression", {G{"F_Bow", "female", 1}}),
    });
    {
        LogCapture log;
        const auto found = manager.findAnimationConfig(AnimationCategory::idle, AvatarGender::female, 5);
        ASSERT_TRUE(found);
        // Sorted by group id: A, B, C; 5 mod 3 = 2.
        EXPECT_EQ(found->config.filename, "F_Idle_C");
        EXPECT_EQ(found->gender, AvatarGender::female);
        // A lookup without a name logs name=nil.
        EXPECT_TRUE(log.lines().contains("🎬 Loading animation: category=Idle, gender=female, index=5, name=nil"));
        EXPECT_TRUE(log.lines().contains("   ✅ Found direct match for gender female at index 2 (requested: 5)"));
    }
    {
        // No female dance exists; the universal group is chosen over the male one, even though
        // M_Dance comes first both in the file and by id.
        const auto found = manager.findAnimationConfig(AnimationCategory::dance, AvatarGender::female, 0);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->config.filename, "U_Dance");
        EXPECT_EQ(found->gender, AvatarGender::universal);
    }
    {
        LogCapture log;
        // Other has only a male group, so once female and universal come up empty the opposite
        // gender is used and the log marks it as a fallback.
        const auto found = manager.findAnimationConfig(AnimationCategory::other, AvatarGender::female, 0);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->gender, AvatarGender::male);
        EXPECT_TRUE(log.lines().contains("   ⚠️ Using fallback animation for male at index 0 (requested: 0)"));
    }
    {
        // Universal's opposite is male: a female-only category has nothing.
        LogCapture log;
        EXPECT_FALSE(manager.findAnimationConfig(AnimationCategory::expression, AvatarGender::universal, 0));
        EXPECT_TRUE(log.lines().contains("   ❌ No animation available for any gender in category Expression"));
    }
    {
        LogCapture log;
        // Motion has no groups; the listed categories are not in file order, where Other comes
        // before Expression.
        EXPECT_FALSE(manager.findAnimationConfig(AnimationCategory::motion, AvatarGender::male, 0));
        EXPECT_TRUE(log.lines().contains("   ℹ️ Available categories: Idle, Dance, Expression, Other"));
    }
}

// Lookup by name: the cases cover an exact match for the asked gender, a universal variant when
// the asked gender has none, another gender's variant as fallback, and case-insensitive partial
// matches where either string contains the other. The first group lists its female variant before
// its universal one.
TEST_F(AnimationCatalogueTest, FindByName)
{
    resources.writeAnimations({
        animationGroup("F_Standing_Idle_001", "Idle",
                       {G{"F_Standing_Idle_001", "female", -1}, G{"F_Standing_Idle_001", "universal", -1}}),
        animationGroup("M_Only", "Idle", {G{"M_Only", "male", 1}}),
        animationGroup("F_Wave", "Idle", {G{"F_Wave", "female", 1}}),
    });
    // One lookup: the avatar gender, the name asked for, the expected filename (nullopt when the
    // lookup must fail), the gender of the variant found and a log line that must appear.
    struct Case
    {
        AvatarGender gender;
        QString name;
        std::optional<QString> filename;
        AvatarGender resultGender;
        QString line;
    };
    const QList<Case> cases = {
        {AvatarGender::female, "F_Standing_Idle_001", "F_Standing_Idle_001", AvatarGender::female,
         "   ✅ Found animation by name 'F_Standing_Idle_001' for gender female"},
        {AvatarGender::male, "F_Standing_Idle_001", "F_Standing_Idle_001", AvatarGender::universal,
         "   ✅ Found universal animation by name 'F_Standing_Idle_001'"},
        {AvatarGender::female, "M_Only", "M_Only", AvatarGender::male,
         "   ⚠️ Found fallback animation by name 'M_Only' for gender male"},
        // The first partial match in list order is the female variant.
        {AvatarGender::male, "idle", "F_Standing_Idle_001", AvatarGender::female,
         "   ⚠️ Found animation by partial name match 'F_Standing_Idle_001' for name 'idle'"},
        {AvatarGender::female, "f_standing_idle_001_extra", "F_Standing_Idle_001", AvatarGender::female,
         "   ⚠️ Found animation by partial name match 'F_Standing_Idle_001' for name 'f_standing_idle_001_extra'"},
        // A universal avatar gets the universal variant, and a file made for
        // one gender only is looked up in that gender's folder.
        {AvatarGender::universal, "idle", "F_Standing_Idle_001", AvatarGender::universal,
         "   ⚠️ Found animation by partial name match 'F_Standing_Idle_001' for name 'idle'"},
        {AvatarGender::universal, "wave", "F_Wave", AvatarGender::female,
         "   ⚠️ Found animation by partial name match 'F_Wave' for name 'wave'"},
        {AvatarGender::female, "", std::nullopt, AvatarGender::female,
         "   ❌ Animation with name '' not found in category Idle"},
        {AvatarGender::female, "Dance", std::nullopt, AvatarGender::female,
         "   ❌ Animation with name 'Dance' not found in category Idle"},
    };
    for (const Case &c : cases) {
        // Tags every failure in this iteration with the name that was asked for.
        SCOPED_TRACE(c.name.toStdString());
        LogCapture log;
        // Index 7 goes with every name; the empty and 'Dance' cases still fail, so a given name,
        // even an empty one, is never traded for the index lookup.
        const auto found = manager.findAnimationConfig(AnimationCategory::idle, c.gender, 7, c.name);
        // On failure the whole captured log is printed to show which branch ran.
        EXPECT_TRUE(log.lines().contains(c.line)) << log.lines().join('\n').toStdString();
        ASSERT_EQ(found.has_value(), c.filename.has_value());
        if (found) {
            EXPECT_EQ(found->config.filename, *c.filename);
            EXPECT_EQ(found->gender, c.resultGender);
        }
    }
}

TEST_F(AnimationCatalogueTest, GroupLookups)
{
    // Twin appears twice in Dance with different filenames, Mixed lists its universal variant
    // before its male one, and the three tagged Expression groups are one female, one universal
    // and one male.
    resources.writeAnimations({
        animationGroup("Twin", "Dance", {G{"Twin_First", "female", 1}}),
        animationGroup("Mixed", "Dance", {G{"Mixed_U", "universal", 1}, G{"Mixed_M", "male", 1}}),
        animationGroup("Twin", "Dance", {G{"Twin_Second", "female", 1}}),
        animationGroup("Talk", "Expression", {G{"F_Talk", "female", 1}}, {"dialog_text"}),
        animationGroup("Nod", "Expression", {G{"Nod", "universal", 1}}, {"dialog_text", "dialog_speech"}),
        animationGroup("Shrug", "Expression", {G{"M_Shrug", "male", 1}}, {"dialog_text"}),
    });
    // Both Twin groups are kept: duplicate ids are not merged.
    EXPECT_EQ(manager.animationGroups(AnimationCategory::dance).size(), 3);
    // configForGroup resolves the duplicated id to the later group's filename.
    EXPECT_EQ(manager.configForGroup("Twin", AnimationCategory::dance, AvatarGender::female)->filename, "Twin_Second");
    // The category must match as well as the id.
    EXPECT_FALSE(manager.configForGroup("Twin", AnimationCategory::idle, AvatarGender::female));
    // Shrug has only a male variant, and configForGroup gives a female nothing instead of falling
    // back to it.
    EXPECT_FALSE(manager.configForGroup("Shrug", AnimationCategory::expression, AvatarGender::female));
    // Exact gender first, whatever the variant order.
    const auto male = manager.animationConfigs(AnimationCategory::dance, AvatarGender::male);
    // One config in all: the female-only Twin groups give none and Mixed gives a single entry.
    ASSERT_EQ(male.size(), 1);
    EXPECT_EQ(male[0].filename, "Mixed_M");

    QStringList tagged;
    for (const AnimationGroup &group :
         manager.groupsWithTag(AnimationCategory::expression, "dialog_text", AvatarGender::female))
        tagged << group.id;
    // Talk matches by gender and Nod as universal; male-only Shrug is left out, and the result
    // keeps file order rather than id order.
    EXPECT_EQ(tagged, (QStringList{"Talk", "Nod"}));
    // Nod is the only group with dialog_speech that a female can use, so each of 20 random picks
    // must return it.
    for (int i = 0; i < 20; ++i) {
        const auto picked =
            manager.randomGroupWithTag(AnimationCategory::expression, "dialog_speech", AvatarGender::female);
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->id, "Nod");
    }
    // No group has this tag, so the random pick is empty.
    EXPECT_FALSE(manager.randomGroupWithTag(AnimationCategory::expression, "greeting", AvatarGender::female));
}

// Loading files onto the Armature.
class AnimationLoadingTest : public AnimationCatalogueTest
{
protected:
    // Five groups but animation files for only three: Old_Format gets a bare COLLADA .dae and
    // Missing gets no file, so both reach later failure points in loadAnimation.
    void SetUp() override
    {
        resources.writeAnimations({
            animationGroup("F_Standing_Idle_001", "Idle", {G{"F_Standing_Idle_001", "female", -1}}),
            animationGroup("Dance_Disco", "Dance", {G{"Dance_Disco", "universal", 2}}),
            animationGroup("F_Dance_001", "Dance", {G{"F_Dance_001", "female", 2}}),
            animationGroup("Old_Format", "Other", {G{"Old_Format", "female", 1}}),
            animationGroup("Missing", "Other", {G{"Missing", "female", 1}}),
        });
        // writeAnimationFile takes the gender folder, category folder, filename and a list of
        // clips as name and duration; an empty name gives an unnamed clip.
        resources.writeAnimationFile("Female", "Idle", "F_Standing_Idle_001", {{"mixamo.com", 2.0f}});
        resources.writeAnimationFile("Universal", "Dance", "Dance_Disco", {{"", 1.5f}});
        resources.writeAnimationFile("Female", "Dance", "F_Dance_001", {{"Take 001", 1.0f}, {"", 1.0f}});
        resources.writeFile("Resources/Animations/Female/Other/Old_Format.dae", "<COLLADA/>");
        scene = makeAvatarScene();
        // Players are looked up on the Armature child of the avatar scene, where loadAnimation
        // attaches them.
        armature = scene->rootNode()->childNamed("Armature");
    }

    std::shared_ptr<Scene> scene;
    std::shared_ptr<SceneNode> armature;
};

TEST_F(AnimationLoadingTest, PlayerKeysAndSettings)
{
    ManualMediaClock clock;
    // One animation loaded by name: the name is the key, whatever the clip is called.
    EXPECT_EQ(manager.loadAnimation(scene, AnimationCategory::idle, AvatarGender::female, 0, "F_Standing_Idle_001"),
              scene);
    // On success loadAnimation returned the very scene it was given.
    const auto idle = armature->animationPlayer("F_Standing_Idle_001");
    ASSERT_TRUE(idle);
    EXPECT_TRUE(idle->isPlaying());
    // No repeat count was passed, so the player repeats max double, unlike the explicit infinity
    // passed for Dance_Disco below.
    EXPECT_EQ(idle->repeatCount(), std::numeric_limits<double>::max());
    // It runs on its own time base, not the scene's, and stays attached when it completes.
    EXPECT_FALSE(idle->usesSceneTimeBase());
    EXPECT_FALSE(idle->isRemovedOnCompletion());

    // A male avatar takes the universal file from the Universal folder; an
    // unnamed single clip loaded without a name sits under the file name.
    LogCapture log;
    EXPECT_TRUE(manager.loadAnimation(scene, AnimationCategory::dance, AvatarGender::male, 0, std::nullopt,
                                      std::numeric_limits<float>::infinity()));
    // The search goes to the Universal folder because the variant found is universal, not the
    // avatar's male gender.
    EXPECT_TRUE(log.lines().contains("   🔎 Resolving resource in: Resources/Animations/Universal/Dance/ for filename: Dance_Disco"));
    const auto disco = armature->animationPlayer("Dance_Disco");
    ASSERT_TRUE(disco);
    EXPECT_EQ(disco->repeatCount(), std::numeric_limits<double>::infinity());

    // Two clips: the named one keeps its name, the unnamed one gets "_1".
    EXPECT_TRUE(manager.loadAnimation(scene, AnimationCategory::dance, AvatarGender::female, 0, "F_Dance_001", 2.0f));
    EXPECT_TRUE(armature->animationPlayer("Take 001"));
    EXPECT_TRUE(armature->animationPlayer("F_Dance_001_1"));
    // The repeat count of 2 passed to this load is set on the player.
    EXPECT_EQ(armature->animationPlayer("Take 001")->repeatCount(), 2.0);
    // Keys keep the order the players were added in across all three loads.
    EXPECT_EQ(armature->animationKeys(),
              (QStringList{"F_Standing_Idle_001", "Dance_Disco", "Take 001", "F_Dance_001_1"}));
}

// Each file is parsed once: later loads share its clips, until the file
// changes on disk.
TEST_F(AnimationLoadingTest, ParsedClipsAreKeptPerFile)
{
    ManualMediaClock clock;
    // Each call loads the same file again and returns the clip behind the Take 001 player, so clip
    // identity can be compared across loads.
    const auto load = [&] {
        EXPECT_TRUE(manager.loadAnimation(scene, AnimationCategory::dance, AvatarGender::female, 0, "F_Dance_001"));
        return armature->animationPlayer("Take 001")->animation();
    };
    const auto first = load();
    const auto again = load();
    // The same pointer means the second load reused the clip parsed by the first.
    EXPECT_EQ(again, first) << "the same clip, not parsed again";

    // A longer Take 001 and a third clip change the file on disk; the next load must parse it
    // again and see the 3 s duration.
    resources.writeAnimationFile("Female", "Dance", "F_Dance_001", {{"Take 001", 3.0f}, {"", 1.0f}, {"", 1.0f}});
    const auto changed = load();
    EXPECT_NE(changed, first);
    EXPECT_FLOAT_EQ(float(changed->duration()), 3.0f);
}

// Each case stops at a different step and its log line names it: no config for Motion, no file in
// any searched extension for Missing, and a .dae the GLB loader cannot read for Old_Format. After
// each, the Armature must still have no players.
TEST_F(AnimationLoadingTest, FailuresAddNothing)
{
    ManualMediaClock clock;
    struct Case
    {
        AnimationCategory category;
        QString name;
        QString line;
    };
    const QList<Case> cases = {
        {AnimationCategory::motion, "Walk", "   ❌ Failed to resolve animation config"},
        {AnimationCategory::other, "Missing", "   ❌ Resource not found with extensions: glb, fbx, scn, dae"},
        {AnimationCategory::other, "Old_Format", "   ❌ Failed to load GLB asset"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_FALSE(manager.loadAnimation(scene, c.category, AvatarGender::female, 0, c.name));
        EXPECT_TRUE(log.lines().contains(c.line)) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(armature->animationKeys().isEmpty());
    }
    // The .dae file was found and handed to the loader.
    LogCapture log;
    // The result is ignored; this load only shows that the resource step succeeded before the GLB
    // step failed.
    manager.loadAnimation(scene, AnimationCategory::other, AvatarGender::female, 0, "Old_Format");
    EXPECT_TRUE(log.lines().contains("   ✅ Found animation resource: Old_Format.dae"));

    // A scene without an Armature (the placeholder sphere).
    const auto placeholder = makeAvatarScene(testBlendShapes(), false);
    LogCapture noArmature;
    // The catalogue entry and file both exist, so this failure comes only from the scene lacking
    // an Armature.
    EXPECT_FALSE(manager.loadAnimation(placeholder, AnimationCategory::idle, AvatarGender::female, 0,
                                       "F_Standing_Idle_001"));
    EXPECT_TRUE(noArmature.lines().contains("   ❌ Character Armature not found in target scene"));
}

// The real catalogue and files, as the application ships them.
TEST(ShippedAnimationsTest, DefaultIdlePlaysOnTheGeneratedAvatar)
{
    ManualMediaClock clock;
    // The catalogue is reloaded before the manager is built so that it reads the shipped
    // Animations.json, not one written by an earlier test.
    AnimationManager::reloadCatalogueForTesting();
    AnimationManager manager;
    // A scene of its own per gender: a player left by another gender's load
    // proves nothing.
    for (AvatarGender gender : {AvatarGender::female, AvatarGender::male, AvatarGender::universal}) {
        SCOPED_TRACE(gender.rawValue().toStdString());
        const auto scene = makeAvatarScene();
        EXPECT_TRUE(manager.loadAnimation(scene, AnimationCategory::idle, gender, 0, AnimationManager::defaultIdleName));
        const auto player = scene->rootNode()->childNamed("Armature")->animationPlayer(AnimationManager::defaultIdleName);
        ASSERT_TRUE(player);
        // The player must hold a clip at least one second long.
        EXPECT_GE(player->duration(), 1.0);
    }
    // Every tag the stage asks for exists for both genders.
    for (AvatarGender gender : {AvatarGender::female, AvatarGender::male}) {
        EXPECT_FALSE(manager.groupsWithTag(AnimationCategory::motion, "state_floating", gender).isEmpty());
        EXPECT_FALSE(manager.groupsWithTag(AnimationCategory::motion, "state_landing", gender).isEmpty());
        EXPECT_FALSE(manager.groupsWithTag(AnimationCategory::expression, "dialog_text", gender).isEmpty());
        EXPECT_FALSE(manager.groupsWithTag(AnimationCategory::expression, "dialog_speech", gender).isEmpty());
        // Every config the shipped catalogue lists must be found again by its own filename, and
        // its file must exist.
        for (AnimationCategory category : AnimationCategory::allCases()) {
            for (const AnimationConfig &config : manager.animationConfigs(category, gender)) {
                const auto found = manager.findAnimationConfig(category, gender, 0, config.filename);
                ASSERT_TRUE(found);
                // The file is resolved with the gender of the variant found, not the avatar's,
                // because a universal or fallback variant lives in that gender's folder.
                EXPECT_TRUE(manager.resolveAnimationResource(config.filename, category, found->gender,
                                                             AnimationManager::animationExtensions()))
                    << config.filename.toStdString();
            }
        }
    }
}
} // namespace
