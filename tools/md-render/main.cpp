// Renders a Markdown file through the message view, as the controls panel
// shows a model message, prints the block split and the render time, and
// writes the picture to a PNG. A message of any height is one picture at its
// real size (a tall one is drawn in pieces; the last line says so).

#include "tools/commandline/ToolApplication.h"
#include "tools/commandline/ToolCommandLine.h"
#include "ui/MarkdownRenderer.h"
#include "ui/MessageSnapshot.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

namespace {
// Reports a failure after the command line was accepted, prefixed with the tool's name, and
// returns 1, whereas command-line mistakes exit with 2 through ToolCommandLine.
int failWith(const QString &message)
{
    QTextStream(stderr) << "md-render: " << message << Qt::endl;
    return 1;
}
} // namespace

int main(int argc, char **argv)
{
    // Without a display, render offscreen (software Qt Quick).
    const ToolApplication app(argc, argv, ToolApplication::WithoutDisplay::DrawOffscreen);
    QGuiApplication::setApplicationName(QStringLiteral("md-render"));

    ToolCommandLine parser(QStringLiteral("Renders a Markdown message to a PNG through the message view."));
    parser.addPositionalArgument(QStringLiteral("FILE.md"), QStringLiteral("the Markdown message"));
    parser.addPositionalArgument(QStringLiteral("OUT.png"), QStringLiteral("where the picture goes"));
    const QCommandLineOption widthOption(QStringLiteral("width"), QStringLiteral("image width in pixels (default 560)"),
                                         QStringLiteral("PIXELS"), QStringLiteral("560"));
    const QCommandLineOption darkOption(QStringLiteral("dark"), QStringLiteral("render in the dark appearance"));
    parser.addOption(widthOption);
    parser.addOption(darkOption);
    // Exactly two positional arguments; on --help or any command-line mistake read has already
    // printed, and this exits with its status (0 or 2).
    if (const std::optional<int> status = parser.read(2, 2))
        return *status;

    const QStringList arguments = parser.positionalArguments();
    bool widthOk = false;
    // toInt fails on an empty or non-numeric value such as "wide" or "560px", leaving widthOk
    // false; the default 560 passes the range check.
    const int width = parser.value(widthOption).toInt(&widthOk);
    if (!widthOk || width < 64 || width > 8192)
        return failWith(QStringLiteral("--width must be a number of pixels from 64 to 8192"));

    QFile file(arguments[0]);
    if (!file.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("cannot read %1: %2").arg(arguments[0], file.errorString()));
    const QString markdown = QString::fromUtf8(file.readAll());

    MessageSnapshot::Options options;
    options.width = width;
    options.dark = parser.isSet(darkOption);
    // Applied before anything is parsed or drawn, so the view picture below comes out in the
    // chosen appearance.
    MessageSnapshot::applyAppearance(options.dark);

    // Times only the split of the Markdown into blocks, apart from the view render timed further
    // down.
    QElapsedTimer timer;
    timer.start();
    const QList<ParserResult> blocks = MarkdownRenderer::parseMarkdownContent(
        markdown, options.fontSize, QColor(), options.dark);
    // nsecsElapsed counts nanoseconds; dividing by 1e6 gives milliseconds with a fraction, e.g.
    // 1234567 ns prints as 1.23 ms.
    const double renderMs = timer.nsecsElapsed() / 1e6;

    QTextStream out(stdout);
    for (const ParserResult &block : blocks)
        out << block.kindName().leftJustified(16) << block.id << '\n';
    out << QStringLiteral("%1 blocks rendered in %2 ms").arg(blocks.size()).arg(renderMs, 0, 'f', 2) << '\n';

    timer.restart();
    QString error;
    const QImage image = MessageSnapshot::render(markdown, options, &error);
    // A null image means the view could not render; error then holds the reason printed after
    // "cannot render:".
    if (image.isNull())
        return failWith(QStringLiteral("cannot render: %1").arg(error));
    const double viewMs = timer.nsecsElapsed() / 1e6;
    if (!image.save(arguments[1], "PNG"))
        return failWith(QStringLiteral("cannot write %1").arg(arguments[1]));
    // Height in device-independent rows: at a device pixel ratio of 2, an image 2000 pixels high
    // counts 1000.
    const int height = qRound(image.height() / image.devicePixelRatio());
    // Ceiling division by pieceRows: a height of exactly pieceRows is one piece, one row more
    // makes two, and only more than one piece is mentioned below.
    const int pieces = (height + MessageSnapshot::pieceRows - 1) / MessageSnapshot::pieceRows;
    // The size printed is in device pixels, not the device-independent height the piece count
    // uses.
    out << QStringLiteral("view laid out and drawn in %1 ms: %2 (%3 x %4%5)")
               .arg(viewMs, 0, 'f', 1)
               .arg(arguments[1])
               .arg(image.width())
               .arg(image.height())
               .arg(pieces > 1 ? QStringLiteral(", one picture drawn in %1 pieces of at most %2 rows")
                                     .arg(pieces)
                                     .arg(MessageSnapshot::pieceRows)
                               : QString())
        << Qt::endl;
    return 0;
}
