#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// Building URLs from text that may come from outside.
namespace UrlText {
// The URL the text spells, or nothing when it is not a valid URL (strict:
// spaces and other raw characters fail).
std::optional<QUrl> parse(const QString &text);

// A query value with everything but letters, digits and "-._~,:"
// percent-encoded, so it cannot end its item or start another.
QString encodedQueryValue(const QString &value);

// Ids from outside (avatar ids, user ids) go into a URL path, a query or a
// file name only when they match [A-Za-z0-9_-]+.
bool isSafeId(QStringView id);
} // namespace UrlText
