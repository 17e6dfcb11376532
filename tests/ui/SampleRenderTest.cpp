#include "HostileMarkdown.h"

#include "ui/MessageSnapshot.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <memory>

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

TEST(SampleRenderTest, ComponentGalleryRendersToPng)
{
    for (bool dark : {false, true}) {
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
        processEventsFor(100ms);
        QMetaObject::invokeMethod(root->findChild<QObject *>(QStringLiteral("dateField")), "openPopover");
        processEventsFor(400ms);
        const QImage image = window.grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path = QStringLiteral(UI_RENDER_OUTPUT "/components-%1.png")
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        EXPECT_TRUE(image.save(path));
        std::printf("components rendered to %s\n", qPrintable(path));
    }
    MessageSnapshot::applyAppearance(false);
}
