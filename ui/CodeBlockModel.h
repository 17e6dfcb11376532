#pragma once

#include "platform/MediaTimer.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The state behind one CodeBlockView: the header's language title and the
// copy button, which puts exactly the code on the clipboard and shows
// "Copied" for two seconds.
class CodeBlockModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString languageTitle READ languageTitle NOTIFY languageChanged)
    Q_PROPERTY(bool isCopied READ isCopied NOTIFY isCopiedChanged)

public:
    static constexpr int copiedDurationMs = 2000;

    explicit CodeBlockModel(QObject *parent = nullptr);

    QString code() const { return m_code; }
    void setCode(const QString &code);
    QString language() const { return m_language; }
    void setLanguage(const QString &language);
    // The language with every word capitalised ("python" → "Python",
    // "CPP" → "Cpp") and without the characters that would draw as boxes
    // or break the line; empty when there is no language.
    QString languageTitle() const { return capitalized(withoutControlCharacters(m_language)); }
    bool isCopied() const { return m_isCopied; }

    Q_INVOKABLE void copyCodeToPasteboard();

    static QString capitalized(const QString &text);
    // The text without control and format characters and without line or
    // paragraph separators.
    static QString withoutControlCharacters(QString text);

Q_SIGNALS:
    void codeChanged();
    void languageChanged();
    void isCopiedChanged();

private:
    void setCopied(bool copied);

    QString m_code;
    QString m_language;
    bool m_isCopied = false;
    MediaTimer m_reset;
};
