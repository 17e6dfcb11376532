#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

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
    // The width the text needs without wrapping, measured apart from the
    // view so that a container may size itself by it.
    Q_PROPERTY(qreal idealWidth READ idealWidth NOTIFY idealWidthChanged)

public:
    explicit AttributedTextBinder(QObject *parent = nullptr);

    QQuickTextDocument *target() const { return m_target; }
    void setTarget(QQuickTextDocument *target);
    QVariant text() const { return m_text; }
    void setText(const QVariant &text);
    qreal idealWidth() const;

    // Puts the characters start..end on the clipboard as plain text
    // (AttributedString::copyableText).
    Q_INVOKABLE void copy(int start, int end) const;

Q_SIGNALS:
    void targetChanged();
    void textChanged();
    void idealWidthChanged();

private:
    // Writes the bound text; `previous` is what the document holds now.
    void apply(const QVariant &previous = {});
    void markIdealWidthStale();

    QPointer<QQuickTextDocument> m_target;
    QVariant m_text;
    mutable std::optional<qreal> m_idealWidth; // measured on the first read after a change
};
