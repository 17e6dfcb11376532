/*
 * Renders a Markdown message to an image by building a small QML scene: a backdrop and a rounded
 * bubble holding a MarkdownContentView. render first sets the application palette through
 * applyAppearance, then creates the scene and shows it in a window. It waits for frames until the
 * measured height stops changing, then grabs the window. A message taller than pieceRows is
 * grabbed in bands by shifting the scene up and painted band by band into one image. Everything is
 * local to render except the palette, which stays changed for the whole application.
 */
#include "MessageSnapshot.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {
// The bubble sits 16 px inside the backdrop and the message 12 px inside the bubble, so a 560 px
// image gives the message 504 px of width. The root's implicitHeight is the height that render
// measures and captures.
const char *snapshotQml = R"(
import QtQuick
import Murrowvane.Ui

Rectangle {
    property alias content: message.content
    property alias fontSize: message.fontSize
    color: SystemColors.dark ? "#1e1e1e" : "#ececec"
    implicitHeight: bubble.height + 32

    Rectangle {
        id: bubble
        x: 16
        y: 16
        width: parent.width - 32
        height: message.height + 24
        radius: 12
        color: SystemColors.dark ? "#2b2b2d" : "#ffffff"
        border.width: 1
        border.color: SystemColors.dark ? "#3a3a3c" : "#dcdcdc"

        MarkdownContentView {
            id: message
            x: 12
            y: 12
            width: parent.width - 24
            textColor: SystemColors.label
        }
    }
}
)";

// Callers still return a null image themselves; this only records the reason, and only when one
// was asked for.
void fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
}
} // namespace

// The palette is application-wide and outlives render. For light, a palette with no roles set is
// applied. The dark Window colour has a lightness of about 0.12, below the 0.5 that
// SystemColors::isDarkAppearance tests.
void MessageSnapshot::applyAppearance(bool dark)
{
    QPalette palette;
    if (dark) {
        palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        palette.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
        palette.setColor(QPalette::Base, QColor(0x2b, 0x2b, 0x2d));
        palette.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x34));
        palette.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
        palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
        palette.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
        palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
        palette.setColor(QPalette::HighlightedText, Qt::white);
    }
    QGuiApplication::setPalette(palette);
}

QImage MessageSnapshot::render(const QString &markdown, const Options &options, QString *error)
{
    applyAppearance(options.dark);

    QQmlEngine engine;
    // Lets the scene's module import be found among the resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(snapshotQml, QUrl(QStringLiteral("qrc:/Murrowvane/Ui/MessageSnapshot.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto *root = qobject_cast<QQuickItem *>(object.get());
    // On failure the component's error messages become the reason; trimming drops the trailing
    // line end.
    if (!root) {
        fail(error, component.errorString().trimmed());
        return {};
    }
    root->setProperty("fontSize", options.fontSize);
    root->setProperty("content", markdown);

    QQuickWindow window;
    window.setColor(Qt::transparent);
    root->setParentItem(window.contentItem());
    root->setWidth(options.width);
    // The height of 64 only serves the first frame; the window is resized once the content has a
    // height.
    window.resize(options.width, 64);
    window.show();

    // Rows are laid out when the window polishes its items: draw once, size
    // the window to the message, and draw again.
    const auto waitForFrame = [&window] {
        QEventLoop loop;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        // Bounds each wait at five seconds, so a window that never swaps a frame delays render but
        // does not hang it.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        window.update();
        loop.exec();
    };
    waitForFrame();
    int height = -1;
    // Height starts at -1, so at least one pass runs; the loop stops when the height matches the
    // last one applied, or after three passes. For example, a root 300.4 high becomes 301; if it
    // is still 301 after that frame, the loop ends. qMax keeps empty content from giving a window
    // no rows.
    for (int pass = 0; pass < 3 && height != int(std::ceil(root->height())); ++pass) {
        height = qMax(1, int(std::ceil(root->height())));
        window.resize(options.width, qMin(height, pieceRows));
        waitForFrame();
    }

    // Piece by piece, the message moved up under the window.
    QImage image;
    // A height of 10000 gives bands at 0, 4096 and 8192, of 4096, 4096 and 1808 rows. Each later
    // band shrinks the window and moves the root up by top, so that band is what the window shows.
    for (int top = 0; top < height; top += pieceRows) {
        const int rows = qMin(pieceRows, height - top);
        if (top > 0) {
            window.resize(options.width, rows);
            root->setY(-top);
            waitForFrame();
        }
        const QImage piece = window.grabWindow();
        if (piece.isNull()) {
            fail(error, QStringLiteral("the window could not be captured"));
            return {};
        }
        // A message that fits in one band is returned as grabbed, with nothing copied.
        if (rows == height) {
            image = piece;
            break;
        }
        if (image.isNull()) {
            // The grab is in device pixels, so the full image gets height times the ratio in rows;
            // at a ratio of 2, 10000 rows become 20000.
            const qreal scale = piece.devicePixelRatio();
            image = QImage(piece.width(), int(std::ceil(height * scale)), piece.format());
            if (image.isNull()) {
                fail(error, QStringLiteral("a message %1 pixels high does not fit in one picture").arg(height));
                return {};
            }
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
        }
        QPainter painter(&image);
        // Copies each band's pixels, transparency included, instead of blending them over the
        // transparent fill.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPointF(0, top), piece);
    }
    window.hide();
    return image;
}
