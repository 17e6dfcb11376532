#include "HostileMarkdown.h"

#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "ui/MessageSnapshot.h"
#include "ui/SystemColors.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

// Renders the sample message (text, lists, a table, two code blocks) in both
// appearances to PNGs in the build folder, for a person to look at.
TEST(SampleRenderTest, SampleMessageRendersToPng)
{
    QFile file(QStringLiteral(UI_TEST_DATA "/sample-message.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString markdown = QString::fromUtf8(file.readAll());

    for (bool dark : {false, true}) {
        MessageSnapshot::Options options;
        options.dark = dark;
        QString error;
        const QImage image = MessageSnapshot::render(markdown, options, &error);
        ASSERT_FALSE(image.isNull()) << qPrintable(error);
        EXPECT_EQ(image.width(), options.width);
        EXPECT_GT(image.height(), 400);

        // Something was drawn: text, code colours and cards, not one flat colour.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        }
        EXPECT_GT(colours.size(), 50);

        const QString path = QStringLiteral(UI_RENDER_OUTPUT "/sample-message-%1.png")
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        EXPECT_TRUE(image.save(path)) << qPrintable(path);
        std::printf("sample message rendered to %s\n", qPrintable(path));
    }
    MessageSnapshot::applyAppearance(false);
}

// Hostile replies draw as much as their bounded equivalents: 5,000 nested
// quotes as 16, a 200 x 300 table as a 16 x 100 one plus the line that says
// what was left out. The pictures go to the build folder.
TEST(SampleRenderTest, HostileRepliesDrawBounded)
{
    struct Case
    {
        const char *name;
        QString markdown;
        QString bounded;
        int extraLines;
    };
    const Case cases[] = {
        {"nested-quotes", HostileMarkdown::nestedQuotes(5000), HostileMarkdown::nestedQuotes(16), 0},
        {"wide-table", HostileMarkdown::wideTable(200, 300), HostileMarkdown::wideTable(16, 100), 1},
        {"nested-list", HostileMarkdown::nestedList(800), QString(), 0},
    };
    for (const Case &test : cases) {
        QString error;
        const QImage image = MessageSnapshot::render(test.markdown, MessageSnapshot::Options(), &error);
        ASSERT_FALSE(image.isNull()) << qPrintable(error);
        const QString path = QStringLiteral(UI_RENDER_OUTPUT "/hostile-%1.png").arg(QString::fromUtf8(test.name));
        EXPECT_TRUE(image.save(path)) << qPrintable(path);
        std::printf("%s rendered to %s\n", test.name, qPrintable(path));
        if (test.bounded.isEmpty())
            continue;
        const QImage bounded = MessageSnapshot::render(test.bounded, MessageSnapshot::Options(), &error);
        ASSERT_FALSE(bounded.isNull()) << qPrintable(error);
        EXPECT_GE(image.height(), bounded.height()) << test.name;
        EXPECT_LE(image.height(), bounded.height() + test.extraLines * 40) << test.name; // a line is under 40 px
    }
}

namespace {
// The largest difference of a channel between two areas of the same size
// (the rasteriser's edges vary by a step or two with the window's size).
int largestDifference(const QImage &a, int aTop, const QImage &b, int bTop, int rows)
{
    int largest = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, aTop + y);
            const QRgb q = b.pixel(x, bTop + y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}
} // namespace

// A message taller than one graphics surface holds is one picture at its
// real size, drawn in pieces: its top is the picture of its first paragraph
// alone, its bottom ends the bubble as that one does, and no row between is
// left empty. The picture goes to the build folder.
TEST(SampleRenderTest, ATallMessageIsOnePictureAtItsRealSize)
{
    QString error;
    const QImage alone = MessageSnapshot::render(HostileMarkdown::tallMessage(1), MessageSnapshot::Options(), &error)
                             .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(alone.isNull()) << qPrintable(error);
    const QImage tall = MessageSnapshot::render(HostileMarkdown::tallMessage(600), MessageSnapshot::Options(), &error)
                            .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(tall.isNull()) << qPrintable(error);
    const QString path = QStringLiteral(UI_RENDER_OUTPUT "/tall-message.png");
    EXPECT_TRUE(tall.save(path)) << qPrintable(path);
    std::printf("tall message rendered to %s\n", qPrintable(path));

    ASSERT_GT(tall.height(), 16384 + MessageSnapshot::pieceRows);
    EXPECT_EQ(tall.width(), alone.width());
    const int top = alone.height() - 40; // above the end of the bubble
    EXPECT_LE(largestDifference(tall, 0, alone, 0, top), 8);
    const int bottom = 24; // the bubble's last padding, its border and the margin
    EXPECT_LE(largestDifference(tall, tall.height() - bottom, alone, alone.height() - bottom, bottom), 8);
    int emptyRows = 0;
    for (int y = 0; y < tall.height(); ++y)
        emptyRows += qAlpha(tall.pixel(2, y)) < 255;
    EXPECT_EQ(emptyRows, 0);
}

namespace {
// The shared components side by side, with the date popover open.
const char *galleryQml = R"qml(
import QtQuick
import QtQuick.Layouts
import Murrowvane.Ui

Rectangle {
    width: 640
    height: 560
    color: SystemColors.dark ? "#1e1e1e" : "#ececec"

    ColumnLayout {
        x: 20
        y: 20
        width: 280
        spacing: 14

        TaggerView {
            Layout.fillWidth: true
            placeholder: "Add custom topics"
            tags: ["rock", "jazz", "Classical Music", "hip hop", "folk", "lo-fi beats", "ambient"]
            Component.onCompleted: {
                // Show the validation message as a refused addition does.
                model.newTag = "ROCK"
                model.addFromField()
            }
        }
        RowLayout {
            spacing: 8
            ActionButton { title: "Reset avatar"; style: ActionButtonStyle.Destructive }
            ActionButton { title: "Careful"; style: ActionButtonStyle.Warning }
            ActionButton { title: "Neutral"; style: ActionButtonStyle.Neutral }
        }
        RowLayout {
            spacing: 16
            ActivityIndicator { width: 28; height: 28; color: SystemColors.blue; lineWidth: 3; speed: 1 }
            ActivityIndicator { width: 20; height: 20; color: SystemColors.orange; lineWidth: 2; speed: 0.8 }
            Repeater {
                model: ["doc.on.doc", "checkmark.circle.fill", "plus.circle", "xmark.circle.fill",
                        "exclamationmark.triangle.fill", "calendar"]
                SymbolIcon { required property string modelData; name: modelData; width: 20; height: 20; color: SystemColors.label }
            }
        }
    }

    DateField {
        id: dateField
        x: 330
        y: 20
        width: 290
        objectName: "dateField"
        date: new Date(2000, 5, 15)
    }
}
)qml";
} // namespace

// The first visible item below `root` for which `match` holds.
QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
{
    if (root->isVisible() && match(root))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, match))
            return found;
    }
    return nullptr;
}

QQuickItem *withProperty(QQuickItem *root, const char *name, const QVariant &value)
{
    return findItem(root, [&](QQuickItem *item) { return item->property(name) == value; });
}

// Colours equal but for rounding in blending.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 && std::abs(a.blue() - b.blue()) <= 6;
}

// A colour with alpha as drawn over an opaque one.
QColor over(const QColor &colour, const QColor &below)
{
    const double a = colour.alphaF();
    return QColor::fromRgbF(float(colour.redF() * a + below.redF() * (1 - a)),
                            float(colour.greenF() * a + below.greenF() * (1 - a)),
                            float(colour.blueF() * a + below.blueF() * (1 - a)));
}

std::string text(const QColor &colour)
{
    return colour.name().toStdString();
}

TEST(SampleRenderTest, ComponentGalleryRendersToPng)
{
    // The tag message's time stands still: it shows until the picture is
    // taken, however slowly the frames come.
    ManualMediaClock clock;
    ManualMediaTimers timers(clock);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        MessageSnapshot::applyAppearance(dark);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(galleryQml, QUrl(QStringLiteral("qrc:/test/Gallery.qml")));
        std::unique_ptr<QObject> object(component.create());
        auto *root = qobject_cast<QQuickItem *>(object.get());
        ASSERT_NE(root, nullptr) << qPrintable(component.errorString());
        QQuickWindow window;
        root->setParentItem(window.contentItem());
        window.resize(int(root->width()), int(root->height()));
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }));
        QObject *dateField = root->findChild<QObject *>(QStringLiteral("dateField"));
        QMetaObject::invokeMethod(dateField, "openPopover");
        ASSERT_TRUE(waitUntil([&] { return dateField->property("showPopover").toBool(); }));
        // The popover's month, once its calendar has loaded.
        QQuickItem *month = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            month = withProperty(window.contentItem(), "text", QStringLiteral("June 2000"));
            return month != nullptr;
        }));
        const QColor background = dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xec, 0xec, 0xec);
        QQuickItem *message = withProperty(root, "text", QStringLiteral("Tag can't be a duplicate"));
        ASSERT_NE(message, nullptr) << "the refused addition shows no message";
        QList<QQuickItem *> spinners;
        findItem(root, [&](QQuickItem *item) {
            if (QByteArray(item->metaObject()->className()).startsWith("ActivityIndicator"))
                spinners.append(item);
            return false;
        });
        ASSERT_EQ(spinners.size(), 2);
        // Until a frame shows the popover fully opened, the message faded in
        // and both spinners drawn.
        const auto drawn = [&](const QImage &frame, QQuickItem *item) {
            const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (!near(frame.pixelColor(x, y), background))
                        return true;
            return false;
        };
        ASSERT_TRUE(waitUntil([&] {
            const QImage frame = window.grabWindow();
            return near(frame.pixelColor(month->mapToScene(QPointF(-4, month->height() / 2)).toPoint()),
                        SystemColors::controlBackgroundColor(dark))
                   && message->parentItem()->opacity() == 1.0 && drawn(frame, spinners[0]) && drawn(frame, spinners[1]);
        }));
        const QImage image = window.grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path = QStringLiteral(UI_RENDER_OUTPUT "/components-%1.png")
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        EXPECT_TRUE(image.save(path));
        std::printf("components rendered to %s\n", qPrintable(path));

        const auto pixel = [&](QQuickItem *item, QPointF at) { return image.pixelColor(item->mapToScene(at).toPoint()); };
        // The background, away from every component.
        EXPECT_EQ(image.pixelColor(10, image.height() - 10), background);
        // The buttons on their style's colour, beside their titles.
        for (const auto &[title, colour] : {std::pair{"Reset avatar", SystemColors::redColor(dark)},
                                            std::pair{"Careful", SystemColors::orangeColor(dark)},
                                            std::pair{"Neutral", SystemColors::secondaryLabelColor(dark)}}) {
            QQuickItem *button = withProperty(root, "title", QString::fromLatin1(title));
            ASSERT_NE(button, nullptr) << title;
            const QColor shown = pixel(button, {4, button->height() / 2});
            EXPECT_TRUE(near(shown, over(colour, background))) << title << ": " << text(shown);
        }
        // The tags as blue chips, lower-cased.
        QQuickItem *chipText = withProperty(root, "text", QStringLiteral("classical music"));
        ASSERT_NE(chipText, nullptr);
        QQuickItem *pill = chipText->parentItem()->parentItem();
        const QColor chip = pixel(pill, {2, pill->height() / 2});
        EXPECT_TRUE(near(chip, SystemColors::blueColor(dark))) << text(chip);
        // The chosen day on its blue disc.
        QQuickItem *day = withProperty(window.contentItem(), "text", QStringLiteral("15"));
        ASSERT_NE(day, nullptr);
        const QColor disc = pixel(day, {-2, day->height() / 2});
        EXPECT_TRUE(near(disc, SystemColors::blueColor(dark))) << text(disc);
    }
    MessageSnapshot::applyAppearance(false);
}
