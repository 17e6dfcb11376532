/*
 * Tests AvatarCreatorSettings, which lays values stored in QSettings over an AvatarCreatorConfig,
 * saves and announces changes, and builds the creator's web address. Each test starts with empty
 * settings, no signed-in user and a creator base address holding a {subdomain} placeholder. The
 * fixture restores that state afterwards. Stored values are read when a settings object is built,
 * so tests store keys first and then construct a fresh object to see them. LogCapture checks which
 * loads and saves are logged.
 */
#include "core/ActiveUser.h"
#include "core/AvatarCreatorSettings.h"
#include "core/Environment.h"

#include "platform/EventBus.h"
#include "platform/Log.h"

#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

namespace {
// Counts the store's publications.
struct PublishCount
{
    // The connection is owned by context, so it ends when this counter is destroyed and the lambda
    // never runs on a dead object.
    explicit PublishCount(AvatarCreatorSettings &settings)
    {
        QObject::connect(&settings, &AvatarCreatorSettings::configChanged, &context, [this] { ++count; });
    }
    QObject context;
    int count = 0;
};

class AvatarCreatorSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        setActiveUserId(std::nullopt);
        // The base address with a placeholder lets the URL tests check that the subdomain is
        // filled in.
        Environment::setValuesForTesting(QJsonObject{
            {QStringLiteral("AVATAR_CREATOR_BASE_URL"), QStringLiteral("https://{subdomain}.creator.example")}});
    }
    void TearDown() override
    {
        QSettings().clear();
        setActiveUserId(std::nullopt);
        Environment::setValuesForTesting(std::nullopt);
    }

    // Writes the plain key, which is the one read while no user is signed in.
    static void store(const QString &key, const QVariant &value) { QSettings().setValue(key, value); }

    static QString creatorURL(const AvatarCreatorConfig &config, const std::optional<QString> &token = std::nullopt)
    {
        const auto url = AvatarCreatorSettings(config).avatarCreatorURL(token);
        return url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("<none>");
    }
};
} // namespace

TEST_F(AvatarCreatorSettingsTest, WithoutStoredKeysTheGivenConfigurationStands)
{
    LogCapture log;
    const AvatarCreatorSettings settings;
    // The default config: height 300, 20 frames, dynamic frame rate on, balanced quality, rate
    // 0.55, default language, and nothing logged.
    EXPECT_TRUE(settings.config() == AvatarCreatorConfig());
    EXPECT_EQ(settings.config().maxAvatarHeight, 300);
    EXPECT_EQ(settings.config().minFrames, 20);
    EXPECT_TRUE(settings.config().dynamicFrameRate);
    EXPECT_EQ(settings.config().renderQuality, RenderQualityMode::balanced);
    EXPECT_FLOAT_EQ(settings.config().speechRate, 0.55f);
    EXPECT_EQ(settings.config().language, Language::DEFAULT);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(AvatarCreatorSettingsTest, BadStoredValuesAreIgnored)
{
    // Each value is of a usable kind but not accepted: a negative height, zero frames, a
    // capitalised quality name, a bare language code and a zero rate. All are dropped without a
    // log line.
    store(QStringLiteral("maxAvatarHeight"), -5.0);
    store(QStringLiteral("minFrames"), 0);
    store(QStringLiteral("renderQuality"), QStringLiteral("Balanced"));
    store(QStringLiteral("avatarLanguage"), QStringLiteral("en"));
    store(QStringLiteral("speechRate"), 0.0f);
    LogCapture log;
    EXPECT_TRUE(AvatarCreatorSettings().config() == AvatarCreatorConfig());
    EXPECT_TRUE(log.lines().isEmpty());

    // Text where a number is expected, and an unknown quality name, are ignored as well.
    store(QStringLiteral("maxAvatarHeight"), QStringLiteral("tall"));
    store(QStringLiteral("renderQuality"), QStringLiteral("high"));
    store(QStringLiteral("minFrames"), QStringLiteral("many"));
    EXPECT_TRUE(AvatarCreatorSettings().config() == AvatarCreatorConfig());
}

TEST_F(AvatarCreatorSettingsTest, StoredValuesOverrideAndAreLogged)
{
    store(QStringLiteral("maxAvatarHeight"), 420.0);
    // An empty language is accepted and logged, yet the config keeps the default language.
    store(QStringLiteral("avatarLanguage"), QStringLiteral(""));
    store(QStringLiteral("minFrames"), 30);
    store(QStringLiteral("dynamicFrameRate"), false);
    store(QStringLiteral("renderQuality"), QStringLiteral("maximum"));
    store(QStringLiteral("speechRate"), 0.8f);
    LogCapture log;
    const AvatarCreatorConfig config = AvatarCreatorSettings().config();
    EXPECT_EQ(config.maxAvatarHeight, 420);
    EXPECT_EQ(config.language, Language::DEFAULT);
    EXPECT_EQ(config.minFrames, 30);
    EXPECT_FALSE(config.dynamicFrameRate);
    EXPECT_EQ(config.renderQuality, RenderQualityMode::maximum);
    EXPECT_FLOAT_EQ(config.speechRate, 0.8f);
    // Each override logs one line, and the language line appears even though its value is empty.
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("📂 Loaded saved avatar height: 420"),
                                        QStringLiteral("📂 Loaded saved language: "),
                                        QStringLiteral("📂 Loaded saved min frames: 30"),
                                        QStringLiteral("📂 Loaded saved dynamic frame rate: false"),
                                        QStringLiteral("📂 Loaded saved render quality: maximum"),
                                        QStringLiteral("📂 Loaded saved speech rate: 0.8")}));

    // A language code with a region maps to its language, where the bare en above was refused.
    store(QStringLiteral("avatarLanguage"), QStringLiteral("fr-FR"));
    EXPECT_EQ(AvatarCreatorSettings().config().language, Language::FRENCH);
}

TEST_F(AvatarCreatorSettingsTest, KeysBelongToTheSignedInUser)
{
    // With a user signed in, the setter writes the key suffixed with the user id, and the plain
    // key stays absent.
    setActiveUserId(QStringLiteral("u1"));
    AvatarCreatorSettings(AvatarCreatorConfig()).setMinFrames(45);
    EXPECT_EQ(QSettings().value(QStringLiteral("minFrames.u1")).toInt(), 45);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("minFrames")));
    EXPECT_EQ(AvatarCreatorSettings().config().minFrames, 45);

    // Another user, and no user, both read the default 20, since neither minFrames.u2 nor
    // minFrames exists.
    setActiveUserId(QStringLiteral("u2"));
    EXPECT_EQ(AvatarCreatorSettings().config().minFrames, 20);
    setActiveUserId(std::nullopt);
    EXPECT_EQ(AvatarCreatorSettings().config().minFrames, 20);
}

TEST_F(AvatarCreatorSettingsTest, SettersPersistPublishAndPostOnlyOnChange)
{
    AvatarCreatorSettings settings;
    PublishCount published(settings);
    QList<BusEvent> events;
    QObject context;
    for (QStringView name : {BusEvents::RenderQualityChanged, BusEvents::SpeechRateChanged})
        EventBus::shared().observe(name, &context, [&](const BusEvent &event) { events.append(event); });
    LogCapture log;

    // Setting values the default config already holds changes nothing: no signal, no bus event, no
    // log line and no stored key.
    settings.setRenderQuality(RenderQualityMode::balanced);
    settings.setSpeechRate(0.55f);
    settings.setMaxAvatarHeight(300);
    EXPECT_EQ(published.count, 0);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_FALSE(QSettings().contains(QStringLiteral("renderQuality")));

    // Quality and rate changes also post a bus event carrying the new value in userInfo. Frame
    // rate and height changes only publish and save, which gives four publications against two
    // events.
    settings.setRenderQuality(RenderQualityMode::economy);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].name, QStringLiteral("RenderQualityChanged"));
    EXPECT_EQ(events[0].userInfo.value(QStringLiteral("quality")).value<RenderQualityMode>(), RenderQualityMode::economy);
    EXPECT_EQ(QSettings().value(QStringLiteral("renderQuality")).toString(), QStringLiteral("economy"));

    settings.setSpeechRate(0.7f);
    ASSERT_EQ(events.size(), 2);
    EXPECT_FLOAT_EQ(events[1].userInfo.value(QStringLiteral("rate")).toFloat(), 0.7f);
    settings.setDynamicFrameRate(false);
    settings.setMaxAvatarHeight(250);
    EXPECT_EQ(events.size(), 2);
    EXPECT_EQ(published.count, 4);
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("💾 Saved render quality: economy"),
                                        QStringLiteral("💾 Saved speech rate: 0.7"),
                                        QStringLiteral("💾 Saved dynamic frame rate: false"),
                                        QStringLiteral("💾 Saved avatar height: 250")}));

    // A fresh object reads every saved value back from QSettings.
    const AvatarCreatorConfig reread = AvatarCreatorSettings().config();
    EXPECT_EQ(reread.renderQuality, RenderQualityMode::economy);
    EXPECT_FLOAT_EQ(reread.speechRate, 0.7f);
    EXPECT_FALSE(reread.dynamicFrameRate);
    EXPECT_EQ(reread.maxAvatarHeight, 250);
}

TEST_F(AvatarCreatorSettingsTest, EditingAvatarIdLivesInMemoryOnly)
{
    AvatarCreatorSettings settings;
    PublishCount published(settings);
    // Clearing an id that is not set, and setting the same id twice, publish nothing. The count of
    // 2 is one set plus one clear, and a new object sees no id, since it is never stored.
    settings.clearEditingAvatarId();
    settings.setEditingAvatarId(QStringLiteral("a1"));
    settings.setEditingAvatarId(QStringLiteral("a1"));
    EXPECT_EQ(settings.config().editingAvatarId, QStringLiteral("a1"));
    settings.clearEditingAvatarId();
    EXPECT_FALSE(settings.config().editingAvatarId);
    EXPECT_EQ(published.count, 2);
    EXPECT_FALSE(AvatarCreatorSettings().config().editingAvatarId);
}

TEST_F(AvatarCreatorSettingsTest, CreatorURLCarriesTheConfiguration)
{
    const QString base = QStringLiteral("https://murrowvane.creator.example/");
    AvatarCreatorConfig config;
    // Default config: no language path segment, no token, and the full-body type as a query item.
    // frameApi is a flag item with no value.
    EXPECT_EQ(creatorURL(config), base + QStringLiteral("avatar?frameApi&bodyType=fullbody"));

    config.language = Language::FRENCH;
    config.gender = Gender::FEMALE;
    config.bodyType = BodyType::SELECTABLE;
    config.editingAvatarId = QStringLiteral("64f1a2_b-3");
    // A non-default language adds the segment en for French here, as for German below. Gender and
    // selectable body type replace the bodyType item, and the token comes right after frameApi.
    EXPECT_EQ(creatorURL(config, QStringLiteral("tok")),
              base + QStringLiteral("en/avatar?frameApi&token=tok&gender=female&selectBodyType&id=64f1a2_b-3"));

    // quickStart replaces the gender and body type items, keeping the token and the id.
    config.quickStart = true;
    EXPECT_EQ(creatorURL(config, QStringLiteral("tok")),
              base + QStringLiteral("en/avatar?frameApi&token=tok&quickStart&id=64f1a2_b-3"));

    AvatarCreatorConfig withLogin;
    withLogin.loginToken = QStringLiteral("login");
    // An empty token given explicitly leaves the token item out. Only an absent token falls back
    // to the config's login token.
    EXPECT_EQ(creatorURL(withLogin, QString()), base + QStringLiteral("avatar?frameApi&bodyType=fullbody"));
    EXPECT_EQ(creatorURL(withLogin), base + QStringLiteral("avatar?frameApi&token=login&bodyType=fullbody"));
}

TEST_F(AvatarCreatorSettingsTest, CreatorURLKeepsOutsideTextInItsPlace)
{
    const QString base = QStringLiteral("https://murrowvane.creator.example/");
    AvatarCreatorConfig config;
    LogCapture log;
    // A token is one query value, whatever it holds, and is never logged.
    EXPECT_EQ(creatorURL(config, QStringLiteral("a b&id=evil")),
              base + QStringLiteral("avatar?frameApi&token=a%20b%26id%3Devil&bodyType=fullbody"));
    EXPECT_FALSE(log.contains(QStringLiteral("evil")));
    // The logged address shows <redacted> in place of the token value.
    EXPECT_TRUE(log.contains(QStringLiteral("-> Webview URL: https://murrowvane.creator.example/avatar?frameApi&token=<redacted>")));

    // Ids holding a space, a query separator or a path step produce no address at all, not an
    // encoded one.
    for (const QString &id : {QStringLiteral("a b"), QStringLiteral("x&token=y"), QStringLiteral("../a")}) {
        config.editingAvatarId = id;
        EXPECT_EQ(creatorURL(config), QStringLiteral("<none>")) << id.toStdString();
    }
}

TEST_F(AvatarCreatorSettingsTest, LocalCreatorBaseWithoutSubdomain)
{
    // A base without the placeholder is used as it stands, path included, and the language segment
    // is appended after its path.
    Environment::setValuesForTesting(QJsonObject{
        {QStringLiteral("AVATAR_CREATOR_BASE_URL"), QStringLiteral("http://127.0.0.1:8765/rpm/creator")}});
    AvatarCreatorConfig config;
    config.language = Language::GERMAN;
    EXPECT_EQ(creatorURL(config), QStringLiteral("http://127.0.0.1:8765/rpm/creator/en/avatar?frameApi&bodyType=fullbody"));
}
