/*
 * Holds one code block's code and language, derives a title from the language, and raises a copied
 * flag on each copy that a timer later clears.
 */
#include "CodeBlockModel.h"

#include <QClipboard>
#include <QGuiApplication>

CodeBlockModel::CodeBlockModel(QObject *parent)
    : QObject(parent)
{
}

void CodeBlockModel::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    Q_EMIT codeChanged();
}

void CodeBlockModel::setLanguage(const QString &language)
{
    if (language == m_language)
        return;
    m_language = language;
    Q_EMIT languageChanged();
}

void CodeBlockModel::copyCodeToPasteboard()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(m_code);
    }
    // The flag is set before the timer starts; the timer's duration is passed in seconds, so 2000
    // ms becomes 2.0.
    setCopied(true);
    // Another copy meanwhile starts the two seconds again.
    m_reset.start(copiedDurationMs / 1000.0, false, this, [this] { setCopied(false); });
}

void CodeBlockModel::setCopied(bool copied)
{
    if (copied == m_isCopied)
        return;
    m_isCopied = copied;
    Q_EMIT isCopiedChanged();
}

QString CodeBlockModel::capitalized(const QString &text)
{
    // Lowercases everything, then raises each letter or digit that follows a non-alphanumeric
    // character: "objective-c" becomes "Objective-C".
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar &character : result) {
        if (character.isLetterOrNumber()) {
            if (wordStart)
                character = character.toUpper();
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return result;
}

QString CodeBlockModel::withoutControlCharacters(QString text)
{
    text.removeIf([](QChar character) {
        // Removes control characters such as tab and newline, format characters, and the Unicode
        // line and paragraph separators.
        switch (character.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
        }
    });
    return text;
}
