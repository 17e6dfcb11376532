/*
 * Tests how ResourceBundle resolves files: against the generated resources of this build, and
 * against throwaway folders that touch() fills and setRootPath() points at. The fixture clears the
 * override in TearDown, so every test starts from the default lookup.
 */
#include "resources/ResourceBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Creates the parent folders first so that nested paths work. The ASSERT only returns from this
// helper, so the calling test carries on after a failure.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[]");
}

// Points the bundle at a folder for one test and restores the lookup after.
class ResourceBundleTest : public testing::Test
{
protected:
    // An empty path restores the default root. Without this, the bundle would keep pointing at a
    // temporary folder that has been deleted.
    void TearDown() override { ResourceBundle::setRootPath({}); }
    QTemporaryDir folder;
};
} // namespace

TEST_F(ResourceBundleTest, FindsTheGeneratedResourcesOfThisBuild)
{
    const QString root = ResourceBundle::rootPath();
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(ResourceBundle::resource(QStringLiteral("Animations.json")), root + QStringLiteral("/Resources/Animations.json"));
    EXPECT_FALSE(ResourceBundle::resource(QStringLiteral("FacialEmotions.json")).isEmpty());
    EXPECT_FALSE(ResourceBundle::path(QStringLiteral("F_Standing_Idle_001"), QStringLiteral("glb"),
                                      QStringLiteral("Resources/Animations/Female/Idle"))
                     .isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QDir(ResourceBundle::avatarsPath()).filePath(QStringLiteral("masculine.glb"))));
}

TEST_F(ResourceBundleTest, PrefersTheResourcesFolderThenTheTop)
{
    // Animations.json exists only at the top, and FacialEmotions.json exists in both places. The
    // expectations show the Resources/ copy winning and the top folder used as the fallback.
    touch(folder.filePath(QStringLiteral("Animations.json")));
    touch(folder.filePath(QStringLiteral("FacialEmotions.json")));
    touch(folder.filePath(QStringLiteral("Resources/FacialEmotions.json")));
    ResourceBundle::setRootPath(folder.path());
    EXPECT_EQ(ResourceBundle::resource(QStringLiteral("Animations.json")), folder.filePath(QStringLiteral("Animations.json")));
    EXPECT_EQ(ResourceBundle::resource(QStringLiteral("FacialEmotions.json")),
              folder.filePath(QStringLiteral("Resources/FacialEmotions.json")));
    EXPECT_TRUE(ResourceBundle::resource(QStringLiteral("Missing.json")).isEmpty());
    // The temporary root holds no avatars, so avatarsPath() is empty.
    EXPECT_TRUE(ResourceBundle::avatarsPath().isEmpty());
}

TEST_F(ResourceBundleTest, AnswersNothingForMissingOrEscapingNames)
{
    touch(folder.filePath(QStringLiteral("Resources/Animations/Universal/Dance/Dance_A.glb")));
    touch(folder.filePath(QStringLiteral("secret.glb")));
    ResourceBundle::setRootPath(folder.path());
    const QString dance = QStringLiteral("Resources/Animations/Universal/Dance");
    EXPECT_EQ(ResourceBundle::path(QStringLiteral("Dance_A"), QStringLiteral("glb"), dance),
              folder.filePath(QStringLiteral("Resources/Animations/Universal/Dance/Dance_A.glb")));
    // Both the extension and the name must match an existing file.
    EXPECT_TRUE(ResourceBundle::path(QStringLiteral("Dance_A"), QStringLiteral("fbx"), dance).isEmpty());
    EXPECT_TRUE(ResourceBundle::path(QStringLiteral("Dance_B"), QStringLiteral("glb"), dance).isEmpty());
    // Names or folders that climb out with .. must give nothing, even though secret.glb exists at
    // the root.
    EXPECT_TRUE(ResourceBundle::path(QStringLiteral("../../../../../secret"), QStringLiteral("glb"), dance).isEmpty());
    EXPECT_TRUE(ResourceBundle::path(QStringLiteral("secret"), QStringLiteral("glb"), QStringLiteral("../x/..")).isEmpty());
    EXPECT_TRUE(ResourceBundle::path(QString(), QStringLiteral("glb"), dance).isEmpty());
}
