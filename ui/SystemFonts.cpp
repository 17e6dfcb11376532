#include "SystemFonts.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>

namespace {
QFont sized(QFont font, qreal size, QFont::Weight weight)
{
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(weight);
    font.setItalic(false);
    return font;
}
} // namespace

QFont SystemFonts::system(qreal size, QFont::Weight weight)
{
    static const QFont base = [] {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return QFont(QGuiApplication::font().family());
        return QFont(QStringLiteral("Sans Serif"));
    }();
    return sized(base, size, weight);
}

QFont SystemFonts::monospaced(qreal size, QFont::Weight weight)
{
    static const QFont base = [] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        QFont plain(font.family());
        plain.setStyleHint(QFont::TypeWriter);
        plain.setFixedPitch(true);
        return plain;
    }();
    return sized(base, size, weight);
}

QFont SystemFonts::monospacedDigit(qreal size)
{
    // The system font's figures are already of one width (tabular lining
    // figures are the default in the fonts we ship with); Qt 6.4 cannot
    // switch the OpenType feature on explicitly.
    return system(size);
}
