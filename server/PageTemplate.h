#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The server's HTML pages (resources under :/server/). "{{NAME}}" in a page
// becomes the value given for NAME, HTML-escaped, so values can stand in
// text and in double-quoted attributes; scripts read them from data-
// attributes, never from inline code.
class PageTemplate
{
public:
    static QString render(const QString &page, const QList<QPair<QString, QString>> &values);
};
