#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Puts styled text (an AttributedString held in a QVariant) into a QML
// TextEdit's document, keeping every format, tab stop and indent:
//   TextEdit { id: edit }
//   AttributedTextBinder { target: edit.textDocument; text: model.attributedText }
// and copies a selection of it with the parts that are not drawn (the rest
// of a cut table) put back.
class AttributedTextBinder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QVariant text READ text WRITE setText NOTIFY textChanged)

public:
    explicit AttributedTextBinder(QObject *parent = nullptr);

    QQuickTextDocument *target() const { return m_target; }
    void setTarget(QQuickTextDocument *target);
    QVariant text() const { return m_text; }
    void setText(const QVariant &text);

    // Puts the characters start..end on the clipboard as plain text
    // (AttributedString::copyableText).
    Q_INVOKABLE void copy(int start, int end) const;

Q_SIGNALS:
    void targetChanged();
    void textChanged();

private:
    // Writes the bound text; `previous` is what the document holds now.
    void apply(const QVariant &previous = {});

    QPointer<QQuickTextDocument> m_target;
    QVariant m_text;
};
