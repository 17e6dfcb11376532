#include "resources/ResourceBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// The animation cards' preview pictures that the build draws: one per
// catalogue group and gender, each a silhouette of the posed avatar.
namespace {
constexpr int pictureSize = 200;
constexpr int margin = 8;

// "<gender>_<groupId>" for every gender a group has a variant for, and
// "male_<groupId>" for a universal group without a male variant (men see it
// on a man's body).
QStringList servedPictureNames()
{
    QFile file(ResourceBundle::resource(QStringLiteral("Animations.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject group = value.toObject();
        for (const QJsonValue &variant : group.value(QStringLiteral("variants")).toArray()) {
            const QString name =
                variant.toObject().value(QStringLiteral("gender")).toString() + u'_' + group.value(QStringLiteral("id")).toString();
            if (!names.contains(name))
                names << name;
        }
        const QString id = group.value(QStringLiteral("id")).toString();
        if (names.contains(QStringLiteral("universal_") + id) && !names.contains(QStringLiteral("male_") + id))
            names << QStringLiteral("male_") + id;
    }
    return names;
}

QString picturePath(const QString &name)
{
    return ResourceBundle::path(name, QStringLiteral("png"), QStringLiteral("Resources/Images"));
}

// The figure: the pixels at least half opaque.
struct Figure
{
    int width = 0;
    int height = 0;
    std::vector<bool> inside;
    int area = 0;
    QRect bounds;      // of every pixel that is not fully transparent
    int largestPart = 0; // pixels of the largest 4-connected piece of the figure

    explicit Figure(const QImage &image)
        : width(image.width()), height(image.height()), inside(std::size_t(image.width() * image.height()), false)
    {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                if (alpha > 0)
                    bounds |= QRect(x, y, 1, 1);
                if (alpha >= 128) {
                    inside[std::size_t(y * width + x)] = true;
                    ++area;
                }
            }
        }
        std::vector<bool> seen(inside.size(), false);
        for (std::size_t start = 0; start < inside.size(); ++start) {
            if (!inside[start] || seen[start])
                continue;
            int size = 0;
            std::vector<std::size_t> stack{start};
            seen[start] = true;
            while (!stack.empty()) {
                const std::size_t at = stack.back();
                stack.pop_back();
                ++size;
                const int x = int(at) % width, y = int(at) / width;
                for (const auto &[dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const auto next = std::size_t(ny * width + nx);
                    if (inside[next] && !seen[next]) {
                        seen[next] = true;
                        stack.push_back(next);
                    }
                }
            }
            largestPart = std::max(largestPart, size);
        }
    }

    // Pixels in one figure but not the other, as a share of both together.
    double difference(const Figure &other) const
    {
        int either = 0, one = 0;
        for (std::size_t i = 0; i < inside.size() && i < other.inside.size(); ++i) {
            either += inside[i] || other.inside[i] ? 1 : 0;
            one += inside[i] != other.inside[i] ? 1 : 0;
        }
        return either ? double(one) / double(either) : 0.0;
    }
};
} // namespace

TEST(AnimationPreviewsTest, EveryGroupAndGenderHasAWholeFigureFramedInsideTheMargin)
{
    const QStringList names = servedPictureNames();
    ASSERT_GT(names.size(), 30);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = picturePath(name);
        ASSERT_FALSE(path.isEmpty()) << "no picture";
        const QImage image(path);
        ASSERT_EQ(image.size(), QSize(pictureSize, pictureSize));
        EXPECT_TRUE(image.hasAlphaChannel());

        const Figure figure(image);
        const int pixels = pictureSize * pictureSize;
        EXPECT_GT(figure.area, pixels / 50) << "hardly anything drawn";
        EXPECT_LT(figure.area, pixels / 2) << "more a block than a figure";
        // Smoothed edges may spread a pixel or two into the margin, no more.
        const QRect allowed(margin - 2, margin - 2, pictureSize - 2 * (margin - 2), pictureSize - 2 * (margin - 2));
        EXPECT_TRUE(allowed.contains(figure.bounds)) << "figure at " << figure.bounds.x() << "," << figure.bounds.y()
                                                     << " " << figure.bounds.width() << "x" << figure.bounds.height();
        // Tightly framed: the longer side reaches across to the margin.
        EXPECT_GE(std::max(figure.bounds.width(), figure.bounds.height()), pictureSize - 2 * margin - 2);
        // One body: parts left behind by a wrong skinning would stand apart.
        EXPECT_GT(figure.largestPart, figure.area * 95 / 100);
    }
}

TEST(AnimationPreviewsTest, OnlyTheGendersAGroupServesHavePictures)
{
    // Female only, male only, universal only (its own name is not gendered;
    // men get a picture of their own).
    for (const char *missing : {"male_F_Dance_001", "universal_F_Dance_001", "female_M_Wave", "female_Dance_Disco"})
        EXPECT_TRUE(picturePath(QLatin1String(missing)).isEmpty()) << missing;
    EXPECT_FALSE(picturePath(QStringLiteral("male_Other_Bow")).isEmpty());
    const QStringList names = servedPictureNames();
    const QSet<QString> served(names.cbegin(), names.cend());
    const QDir images(QDir(ResourceBundle::rootPath()).filePath(QStringLiteral("Resources/Images")));
    for (const QString &file : images.entryList({QStringLiteral("male_*.png"), QStringLiteral("female_*.png"),
                                                 QStringLiteral("universal_*.png")},
                                                QDir::Files))
        EXPECT_TRUE(served.contains(QFileInfo(file).completeBaseName())) << "stray " << file.toStdString();
}

TEST(AnimationPreviewsTest, DifferentAnimationsShowDifferentPoses)
{
    struct Pair
    {
        const char *first;
        const char *second;
    };
    for (const Pair &pair : {Pair{"female_F_Wave", "female_F_Standing_Idle_001"}, Pair{"female_F_Dance_002", "female_F_Clap"},
                             Pair{"male_M_Jump_Happy", "male_M_Thinking"}, Pair{"male_M_Idle_Stretch", "male_M_Talk_Explain"},
                             Pair{"universal_Motion_Spin", "universal_Other_Bow"}}) {
        const Figure first(QImage(picturePath(QLatin1String(pair.first))));
        const Figure second(QImage(picturePath(QLatin1String(pair.second))));
        ASSERT_GT(first.area, 0) << pair.first;
        ASSERT_GT(second.area, 0) << pair.second;
        EXPECT_GT(first.difference(second), 0.25) << pair.first << " and " << pair.second;
    }
    // Every picture of a gender is its own, the near-alike idles included.
    for (const char *gender : {"female_", "male_"}) {
        QSet<QByteArray> contents;
        for (const QString &name : servedPictureNames()) {
            if (!name.startsWith(QLatin1String(gender)))
                continue;
            QFile file(picturePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
            const QByteArray bytes = file.readAll();
            EXPECT_FALSE(contents.contains(bytes)) << qPrintable(name) << " repeats another picture";
            contents.insert(bytes);
        }
    }
}
