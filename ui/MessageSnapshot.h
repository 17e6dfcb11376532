#pragma once

#include <QImage>
#include <QString>

// Renders a Markdown message to an image the way the controls panel shows a
// model message: a MarkdownContentView at 13 px inside a message bubble. For
// people checking the rendering (tools/md-render) and for tests; it needs an
// application object whose executable imports the Murrowvane.Ui module.
class MessageSnapshot
{
public:
    struct Options
    {
        int width = 560;   // of the whole image
        bool dark = false; // switches the application palette to a dark one
        qreal fontSize = 13;
    };

    // A graphics surface holds a few thousand rows at least and 16,384 often
    // at most: a taller message is drawn this many rows at a time, one piece
    // below the other, into the one image at its real size.
    static constexpr int pieceRows = 4096;

    // A null image on failure, with the reason in error.
    static QImage render(const QString &markdown, const Options &options, QString *error = nullptr);

    static void applyAppearance(bool dark);
};
