#include "AttributedTextBinder.h"

#include "ui/AttributedString.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextDocument>

#include <memory>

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
    m_text = text;
    apply();
    Q_EMIT textChanged();
}

void AttributedTextBinder::apply()
{
    if (!m_target || !m_target->textDocument())
        return;
    QTextDocument *document = m_target->textDocument();
    document->setDocumentMargin(0);
    if (m_text.canConvert<AttributedString>())
        m_text.value<AttributedString>().writeTo(document);
    else
        document->setPlainText(m_text.toString());
    const std::unique_ptr<QTextDocument> unwrapped(document->clone());
    unwrapped->setDocumentMargin(0);
    unwrapped->setTextWidth(-1);
    const qreal width = unwrapped->idealWidth();
    if (width != m_idealWidth) {
        m_idealWidth = width;
        Q_EMIT idealWidthChanged();
    }
}

void AttributedTextBinder::copy(int start, int end) const
{
    if (!m_target || !m_target->textDocument())
        return;
    QGuiApplication::clipboard()->setText(AttributedString::copyableText(*m_target->textDocument(), start, end));
}
