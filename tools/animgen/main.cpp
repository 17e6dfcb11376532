// animgen: writes the built-in body animations.
//
//   animgen --out DIR
//       writes DIR/Resources/Animations/<Male|Female|Universal>/<Category>/<name>.glb
//   animgen --list
//       prints the relative paths of the files it writes.

#include "tools/animgen/AnimationWriter.h"
#include "tools/animgen/ClipLibrary.h"
#include "tools/assetkit/BodyProportions.h"
#include "tools/assetkit/OutputFile.h"
#include "tools/assetkit/Skeleton.h"
#include "tools/commandline/ToolCommandLine.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {
// The clip's gender and category become folders, and its filename gets ".glb".
std::filesystem::path relativePath(const Clip &clip)
{
    return std::filesystem::path("Resources") / "Animations" / clip.gender / clip.category / (clip.filename + ".glb");
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ToolCommandLine parser(QStringLiteral("Writes the built-in body animations."));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Writes the animation files below DIR."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption listOption(QStringLiteral("list"),
                                        QStringLiteral("Prints the relative paths of the files it writes."));
    parser.addOptions({outOption, listOption});
    // A status from the parser ends the program with that status.
    if (const std::optional<int> status = parser.read(0, 0))
        return *status;
    // Exactly one of the two options must be given. Both or neither are refused.
    if (parser.isSet(outOption) == parser.isSet(listOption))
        return parser.refuse(QStringLiteral("takes either --out DIR or --list"));
    const std::vector<Clip> clips = ClipLibrary::all();
    if (parser.isSet(listOption)) {
        for (const Clip &clip : clips)
            std::printf("%s\n", relativePath(clip).generic_string().c_str());
        return 0;
    }
    // Male clips are laid out on the masculine skeleton, the others on the
    // feminine one; the bone names and the hip height are the same.
    const assetkit::BodyProportions masculine = assetkit::BodyProportions::masculine();
    const assetkit::BodyProportions feminine = assetkit::BodyProportions::feminine();
    // Both skeletons are built once, before the loop, and shared by every clip.
    const assetkit::Skeleton maleSkeleton = assetkit::Skeleton::build(masculine);
    const assetkit::Skeleton femaleSkeleton = assetkit::Skeleton::build(feminine);
    const std::filesystem::path root = parser.value(outOption).toStdString();
    for (const Clip &clip : clips) {
        const std::filesystem::path path = root / relativePath(clip);
        // Every gender other than "Male", Universal included, uses the feminine skeleton. The
        // first failed write ends with status 1, and files already written stay.
        if (!assetkit::writeOutputFile(path, AnimationWriter::glb(clip, clip.gender == "Male" ? maleSkeleton : femaleSkeleton))) {
            std::fprintf(stderr, "animgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
