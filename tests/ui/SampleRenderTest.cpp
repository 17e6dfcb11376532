#include "ui/MessageSnapshot.h"

#include <QFile>
#include <QImage>
#include <QSet>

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
