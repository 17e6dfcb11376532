/*
 * Checks and encodes text before it goes into a URL.
 */
#include "UrlText.h"

namespace UrlText {
std::optional<QUrl> parse(const QString &text)
{
    QUrl url(text, QUrl::StrictMode);
    // Text with a space is refused even when QUrl accepts it.
    if (!url.isValid() || text.contains(QLatin1Char(' ')))
        return std::nullopt;
    return url;
}

QString encodedQueryValue(const QString &value)
{
    // Comma and colon stay literal, alongside the letters, digits and -._~ that toPercentEncoding
    // leaves unencoded.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, ",:"));
}

bool isSafeId(QStringView id)
{
    if (id.isEmpty())
        return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
    });
}
} // namespace UrlText
