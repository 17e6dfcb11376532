#include "AttributedTextBinder.h"

#include "ui/AttributedString.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextDocument>

#include <memory>
#include <utility>

AttributedTextBinder::AttributedTextBinder(QObject *parent)
    : QObject(parent)
{
}

void AttributedTextBinder::setTarget(QQuickTextDocument *target)
{
    if (target == m_target)
        return;
    m_target = target;
    apply();
    Q_EMIT targetChanged();
}

void AttributedTextBinder::setText(const QVariant &text)
{
    if (text == m_text)
        return;
    const QVariant previous = std::exchange(m_text, text);
    apply(previous);
    Q_EMIT textChanged();
}

void AttributedTextBinder::apply(const QVariant &previous)
{
    if (!m_target || !m_target->textDocument())
        return;
    QTextDocument *document = m_target->textDocument();
    document->setDocumentMargin(0);
    if (!m_text.canConvert<AttributedString>()) {
        document->setPlainText(m_text.toString());
        markIdealWidthStale();
        return;
    }
    const AttributedString text = m_text.value<AttributedString>();
    // The view is read-only, so the document still holds what was bound
    // before: a growing text rewrites only its end.
    if (previous.canConvert<AttributedString>())
        text.updateFrom(previous.value<AttributedString>(), document);
    else
        text.writeTo(document);
    markIdealWidthStale();
}

void AttributedTextBinder::markIdealWidthStale()
{
    // Measured when read: only views that size themselves by it (the
    // history's bubbles) pay for the extra layout, not every streamed chunk.
    m_idealWidth.reset();
    Q_EMIT idealWidthChanged();
}

qreal AttributedTextBinder::idealWidth() const
{
    if (!m_idealWidth) {
        m_idealWidth = 0;
        if (m_target && m_target->textDocument()) {
            const std::unique_ptr<QTextDocument> unwrapped(m_target->textDocument()->clone());
            unwrapped->setDocumentMargin(0);
            unwrapped->setTextWidth(-1);
            m_idealWidth = unwrapped->idealWidth();
        }
    }
    return *m_idealWidth;
}

void AttributedTextBinder::copy(int start, int end) const
{
    if (!m_target || !m_target->textDocument())
        return;
    QGuiApplication::clipboard()->setText(AttributedString::copyableText(*m_target->textDocument(), start, end));
}
