#include "CodeBlockModel.h"

#include <QClipboard>
#include <QGuiApplication>

CodeBlockModel::CodeBlockModel(QObject *parent)
    : QObject(parent)
{
    m_reset.setSingleShot(true);
    m_reset.setInterval(copiedDurationMs);
    m_reset.setTimerType(Qt::PreciseTimer); // a coarse timer may end the confirmation 5 % early
    connect(&m_reset, &QTimer::timeout, this, [this] { setCopied(false); });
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
    setCopied(true);
    m_reset.start();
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
