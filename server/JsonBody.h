#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Typed reading of a request's JSON object. A value of the wrong type, an
// over-long text, a text with control characters or a missing required key
// throws HttpError 400 naming the key. Absent and null optional keys read as
// no value.
class JsonBody
{
public:
    // Names, ids and choices are one line without any control character
    // (U+2028, U+2029 and U+FEFF count as such); longer texts may also hold
    // line breaks and tabs. NUL is never text.
    enum class Text { Line, MultiLine };

    explicit JsonBody(QJsonObject object);

    static bool isCleanText(const QString &text, Text form);

    bool has(const QString &key) const;
    QString requiredString(const QString &key, qsizetype maxLength = 1000, Text form = Text::Line) const;
    std::optional<QString> optionalString(const QString &key, qsizetype maxLength = 1000,
                                          Text form = Text::Line) const;
    std::optional<bool> optionalBool(const QString &key) const;
    // A finite number within [minimum, maximum].
    std::optional<double> optionalNumber(const QString &key, double minimum, double maximum) const;
    // An array of one-line texts (required; may be empty).
    QStringList stringList(const QString &key, qsizetype maxItems = 100, qsizetype maxLength = 200) const;

    const QJsonObject &object() const { return m_object; }

private:
    QJsonObject m_object;
};
