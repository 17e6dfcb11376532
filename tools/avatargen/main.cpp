// avatargen: writes the built-in avatars.
//
//   avatargen --out DIR
//       writes DIR/<name>.glb, DIR/<name>.json and DIR/<name>.png for the
//       avatars "feminine" and "masculine".
//
//   avatargen --preview FILE.png [--variant NAME] [--view front|face|three|side|body]
//             [--shape NAME=WEIGHT]... [--animation FILE.glb --time SECONDS]
//             [--frames N --duration SECONDS]
//       draws a picture of an avatar for checking shapes and animations.

#include "scene/GltfLoadError.h"
#include "scene/GltfLoader.h"
#include "tools/assetkit/OutputFile.h"
#include "tools/avatargen/AvatarBuilder.h"
#include "tools/avatargen/AvatarPicture.h"
#include "tools/avatargen/AvatarWriter.h"
#include "tools/avatargen/SkeletonPose.h"
#include "tools/commandline/ToolCommandLine.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
// Returns the JSON text saved beside each avatar as bytes. The style's id and name are spliced
// into the text as written, and the timestamps are fixed text, so every run writes the same bytes
// for a style.
std::vector<std::uint8_t> metadata(const AvatarStyle &style)
{
    const std::string text = "{\n"
                             "  \"id\": \"" + style.id + "\",\n"
                             "  \"partner\": \"murrowvane\",\n"
                             "  \"bodyType\": \"fullbody\",\n"
                             "  \"outfitGender\": \"" + style.name + "\",\n"
                             "  \"outfitVersion\": 2,\n"
                             "  \"createdAt\": \"2024-05-01T12:00:00Z\",\n"
                             "  \"updatedAt\": \"2024-05-01T12:00:00Z\"\n"
                             "}\n";
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

int writeAvatars(const std::filesystem::path &folder)
{
    std::error_code error;
    // A failure here is not reported directly; it shows up as the first write failing below.
    std::filesystem::create_directories(folder, error);
    for (const AvatarStyle &style : {AvatarStyle::feminine(), AvatarStyle::masculine()}) {
        const AvatarBuilder::Avatar avatar = AvatarBuilder::build(style);
        // The && chain stops at the first failed write. A failure returns 1 at once, leaving any
        // avatar already written in place.
        const bool written = assetkit::writeOutputFile(folder / (style.name + ".glb"), AvatarWriter::glb(avatar))
            && assetkit::writeOutputFile(folder / (style.name + ".json"), metadata(style))
            && assetkit::writeOutputFile(folder / (style.name + ".png"), AvatarPicture::thumbnail(avatar).encodePng());
        if (!written) {
            std::fprintf(stderr, "avatargen: cannot write the %s avatar into %s\n", style.name.c_str(), folder.c_str());
            return 1;
        }
    }
    return 0;
}

// Bounds of the preview's numbers: a picture as wide as this many frames
// still fits in memory, and no clip runs for an hour.
constexpr int mostFrames = 200;
constexpr double mostSeconds = 3600.0;

// The moments of an animation a picture shows: one at `time`, or `frames`
// side by side spanning `duration`.
struct Moments
{
    int frames = 1;
    float time = 0.0f;
    float duration = 0.0f;
};

// The first animation of a file, read with the scene layer's checks; a file
// it cannot use is told on standard error.
std::shared_ptr<const AnimationClip> readAnimation(const std::string &path)
{
    try {
        // Only the first clip is used; any further clips in the file are ignored.
        const auto clips = GltfLoader().loadAnimations(QString::fromStdString(path));
        if (!clips.empty())
            return clips.front();
        std::fprintf(stderr, "avatargen: %s holds no animation\n", path.c_str());
    } catch (const GltfLoadError &error) {
        std::fprintf(stderr, "avatargen: cannot read the animation %s: %s\n", path.c_str(),
                     qPrintable(error.description()));
    }
    return nullptr;
}

int preview(const std::map<std::string, std::string> &options, const std::map<std::string, float> &shapes,
            const Moments &moments)
{
    // Before the avatar, which takes a while to build.
    std::shared_ptr<const AnimationClip> animation;
    // The assignment inside the condition stores the clip. A file that was named but gives no clip
    // ends the preview with status 1, after readAnimation has explained why on standard error.
    if (options.count("animation") && !(animation = readAnimation(options.at("animation"))))
        return 1;
    const auto option = [&](const std::string &key, const std::string &fallback) {
        const auto found = options.find(key);
        return found == options.end() ? fallback : found->second;
    };
    // Any variant other than "masculine", including a misspelt one, gives the feminine avatar.
    const AvatarStyle style = option("variant", "feminine") == "masculine" ? AvatarStyle::masculine() : AvatarStyle::feminine();
    const AvatarBuilder::Avatar avatar = AvatarBuilder::build(style);
    const std::string viewName = option("view", "body");
    const glm::vec3 head = style.body.headCenter;
    AvatarPicture::View view;
    int width = 600, height = 800;
    if (viewName == "body") {
        view.target = {0.0f, 0.9f, 0.0f};
        view.eye = view.target + glm::vec3(0.0f, 0.0f, 5.0f);
        view.halfHeight = 1.0f;
    } else {
        width = height = 600;
        view.target = head + glm::vec3(0.0f, -0.01f, 0.0f);
        // Any name other than body, side or three frames the face from the front. An unknown view
        // therefore draws like "face", with halfHeight 0.15.
        const glm::vec3 offset = viewName == "side" ? glm::vec3(5.0f, 0.0f, 0.0f)
            : viewName == "three"                   ? glm::vec3(2.5f, 0.6f, 4.3f)
                                                    : glm::vec3(0.0f, 0.0f, 5.0f);
        view.eye = view.target + offset;
        view.halfHeight = viewName == "front" ? 0.32f : 0.15f;
        if (viewName == "front")
            view.target.y -= 0.2f;
    }
    // Several moments of an animation side by side, or one picture.
    const int frames = moments.frames;
    // Each frame is drawn at half size. For example, five body frames make a 1500 × 400 picture.
    if (frames > 1) {
        width /= 2;
        height /= 2;
    }
    assetkit::Image picture(width * frames, height);
    for (int f = 0; f < frames; ++f) {
        // A new pose for each frame, so a frame without an animation shows the skeleton's rest
        // pose.
        SkeletonPose pose(avatar.skeleton);
        // Frames span 0 to duration inclusive, and --time is ignored for them. For example,
        // duration 2 with 5 frames samples 0, 0.5, 1, 1.5 and 2.
        const float time = frames > 1 ? moments.duration * float(f) / float(frames - 1) : moments.time;
        if (animation)
            pose.sampleAnimation(*animation, time);
        const assetkit::Image frame = AvatarPicture::render(avatar, view, width, height, shapes, pose.skinningMatrices(),
                                                            {0.86f, 0.89f, 0.93f}, {0.66f, 0.71f, 0.79f});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.set(f * width + x, y, frame.get(x, y));
    }
    if (!picture.writePng(option("preview", "preview.png"))) {
        std::fprintf(stderr, "avatargen: cannot write the picture\n");
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ToolCommandLine parser(QStringLiteral("Writes the built-in avatars, or draws a picture of one."));
    const QList<QCommandLineOption> valueOptions = {
        {QStringLiteral("out"), QStringLiteral("Writes DIR/<name>.glb, .json and .png for both avatars."), QStringLiteral("DIR")},
        {QStringLiteral("preview"), QStringLiteral("Draws a picture of an avatar instead."), QStringLiteral("FILE.png")},
        {QStringLiteral("variant"), QStringLiteral("feminine (default) or masculine."), QStringLiteral("NAME")},
        {QStringLiteral("view"), QStringLiteral("body (default), front, face, three or side."), QStringLiteral("VIEW")},
        {QStringLiteral("animation"), QStringLiteral("Poses the avatar by an animation file."), QStringLiteral("FILE.glb")},
        {QStringLiteral("time"), QStringLiteral("Seconds into the animation (default 0)."), QStringLiteral("SECONDS")},
        {QStringLiteral("frames"), QStringLiteral("Draws N moments of the animation side by side."), QStringLiteral("N")},
        {QStringLiteral("duration"), QStringLiteral("Seconds the frames span."), QStringLiteral("SECONDS")},
    };
    const QCommandLineOption shapeOption(QStringLiteral("shape"),
                                         QStringLiteral("A blend shape's weight (1 without one); may repeat."),
                                         QStringLiteral("NAME=WEIGHT"));
    parser.addOptions(valueOptions);
    parser.addOption(shapeOption);
    // A value means the parser has already settled the outcome (help, version or an error), and it
    // becomes the exit status.
    if (const std::optional<int> status = parser.read(0, 0))
        return *status;
    std::map<std::string, std::string> options;
    for (const QCommandLineOption &option : valueOptions) {
        if (parser.isSet(option))
            options[option.names().constFirst().toStdString()] = parser.value(option).toStdString();
    }
    std::map<std::string, float> shapes;
    for (const QString &shape : parser.values(shapeOption)) {
        const qsizetype equals = shape.indexOf(QLatin1Char('='));
        bool ok = true;
        // A shape with no '=' gets weight 1. left(−1) then returns the whole text as the name, and
        // a repeated name keeps its last weight.
        const float weight = equals < 0 ? 1.0f : shape.mid(equals + 1).toFloat(&ok);
        if (!ok)
            return parser.refuse(QStringLiteral("--shape expects NAME=WEIGHT, got \"%1\"").arg(shape));
        shapes[shape.left(equals).toStdString()] = weight;
    }
    // A number option's value, or its fallback when not given; the first
    // value out of bounds is refused.
    std::optional<int> refused;
    const auto number = [&](const QString &name, double fallback, double lowest, double highest, bool whole) {
        // Once one value has been refused, later options just return their fallback, so only the
        // first error is reported.
        if (!parser.isSet(name) || refused)
            return fallback;
        const QString text = parser.value(name);
        bool ok = false;
        const double value = text.toDouble(&ok); // takes "inf" and "nan" too
        // whole rejects values such as 2.5 for --frames; the bounds include both ends.
        if (ok && std::isfinite(value) && value >= lowest && value <= highest && (!whole || value == std::floor(value)))
            return value;
        refused = parser.refuse(QStringLiteral("--%1 expects %2 from %3 to %4, got \"%5\"")
                                    .arg(name, whole ? QStringLiteral("a whole number") : QStringLiteral("seconds"))
                                    .arg(lowest)
                                    .arg(highest)
                                    .arg(text));
        return fallback;
    };
    Moments moments;
    moments.frames = int(number(QStringLiteral("frames"), 1.0, 1.0, mostFrames, true));
    moments.time = float(number(QStringLiteral("time"), 0.0, 0.0, mostSeconds, false));
    moments.duration = float(number(QStringLiteral("duration"), 0.0, 0.0, mostSeconds, false));
    if (refused)
        return *refused;
    // --out wins when both --out and --preview are given.
    if (options.count("out"))
        return writeAvatars(options["out"]);
    if (options.count("preview"))
        return preview(options, shapes, moments);
    return parser.refuse(QStringLiteral("takes --out DIR or --preview FILE.png"));
}
