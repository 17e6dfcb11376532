/*
 * Loads an HTML page from resources, fills each {{NAME}} with its escaped value, and removes any
 * placeholders left unfilled.
 */
#include "PageTemplate.h"

#include <QFile>
#include <QRegularExpression>

QString PageTemplate::render(const QString &page, const QList<QPair<QString, QString>> &values)
{
    QFile file(QStringLiteral(":/server/") + page);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<!doctype html><title>Missing page</title>");
    QString text = QString::fromUtf8(file.readAll());
    for (const auto &[name, value] : values)
        text.replace(QStringLiteral("{{%1}}").arg(name), value.toHtmlEscaped());
    static const QRegularExpression leftover(QStringLiteral("\\{\\{[A-Z_]+\\}\\}"));
    // Unfilled uppercase placeholders disappear instead of showing raw braces.
    text.remove(leftover);
    return text;
}
