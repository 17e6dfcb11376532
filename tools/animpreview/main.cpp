// animpreview: draws the preview pictures of the body animations, which the
// animations window and the favourites show on their cards.
//
//   animpreview --resources DIR [--out DIR]
//       reads DIR/Resources/Animations.json, DIR/avatars/<feminine|masculine>.glb
//       and the animation files, and writes a silhouette per group and gender
//       to OUT/Resources/Images/<gender>_<groupId>.png (OUT defaults to DIR),
//       and removes the pictures there of groups no longer in the catalogue.
//
// Each picture shows the avatar of that gender (universal animations on the
// feminine one, and once more on the masculine one as "male_<groupId>") at
// the clip's most telling moment. Runs without a display;
// writes the same bytes on every run.

#include "tools/animpreview/KeyMoment.h"
#include "tools/animpreview/PosedAvatar.h"
#include "tools/animpreview/PreviewCatalogue.h"
#include "tools/animpreview/SilhouettePicture.h"

#include "scene/GltfLoadError.h"
#include "scene/GltfLoader.h"
#include "tools/commandline/ToolCommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

namespace {
// Pictures of groups the catalogue no longer holds; other images stay.
void removeStalePictures(const QDir &images, const QSet<QString> &current)
{
    static const QRegularExpression previewName(QStringLiteral("^(male|female|universal)_.+\\.png$"));
    for (const QString &file : images.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        if (previewName.match(file).hasMatch() && !current.contains(QFileInfo(file).completeBaseName()))
            QFile::remove(images.filePath(file));
    }
}

void generate(const QDir &resources, const QDir &out)
{
    const auto pictures = PreviewCatalogue::read(resources.filePath(QStringLiteral("Resources/Animations.json")));
    const GltfLoader loader(PosedAvatar::loadTimeoutSeconds);
    std::map<QString, std::unique_ptr<PosedAvatar>> avatars;
    QSet<QString> written;
    for (const PreviewCatalogue::Picture &picture : pictures) {
        auto &avatar = avatars[picture.avatar];
        if (!avatar)
            avatar = std::make_unique<PosedAvatar>(resources.filePath(QStringLiteral("avatars/") + picture.avatar + ".glb"));
        const auto clips = loader.loadAnimations(resources.filePath(picture.animationFile));
        if (clips.empty())
            throw std::runtime_error(picture.animationFile.toStdString() + " holds no animation");
        // The generated files hold one clip each.
        avatar->pose(clips.front(), KeyMoment::find(*avatar, clips.front()));
        const QString path = out.filePath(QStringLiteral("Resources/Images/") + picture.imageName + ".png");
        if (!SilhouettePicture::render(avatar->surface()).writePng(path.toStdString()))
            throw std::runtime_error("cannot write " + path.toStdString());
        written.insert(picture.imageName);
    }
    removeStalePictures(QDir(out.filePath(QStringLiteral("Resources/Images"))), written);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ToolCommandLine parser(QStringLiteral("Draws the body animations' preview pictures."));
    const QCommandLineOption resourcesOption(QStringLiteral("resources"),
                                             QStringLiteral("The catalogue, avatars and animations."), QStringLiteral("DIR"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Where the pictures go (default: DIR)."),
                                       QStringLiteral("OUT"));
    parser.addOptions({resourcesOption, outOption});
    if (const std::optional<int> status = parser.read(0, 0))
        return *status;
    const QString resources = parser.value(resourcesOption);
    const QString out = parser.value(outOption);
    if (resources.isEmpty())
        return parser.refuse(QStringLiteral("needs --resources DIR"));
    try {
        generate(QDir(resources), QDir(out.isEmpty() ? resources : out));
    } catch (const GltfLoadError &error) {
        std::fprintf(stderr, "animpreview: %s\n", qPrintable(error.description()));
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "animpreview: %s\n", error.what());
        return 1;
    }
    return 0;
}
