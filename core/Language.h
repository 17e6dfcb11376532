#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

// The voice and creator language. The raw value is a locale identifier;
// DEFAULT (the empty text) means the system's language.
class Language
{
    Q_GADGET
    Q_PROPERTY(Case value READ value CONSTANT)
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)

public:
    enum Case {
        DEFAULT,
        CHINESE,
        GERMAN,
        ENGLISH_IRELAND,
        ENGLISH,
        SPANISH_MEXICO,
        SPANISH,
        FRENCH,
        ITALIAN,
        JAPANESE,
        KOREAN,
        PORTUGAL_BRAZIL,
        PORTUGESE,
        TURKISH,
        RUSSIAN,
        UKRAINIAN,
    };
    Q_ENUM(Case)

    constexpr Language(Case value = DEFAULT) noexcept
        : m_value(value)
    {
    }
    constexpr operator Case() const noexcept { return m_value; }
    constexpr Case value() const noexcept { return m_value; }

    QString rawValue() const;
    QString id() const { return rawValue(); }
    // English name, e.g. "System Default", "Portuguese (Brazil)".
    QString displayName() const;

    static std::optional<Language> fromRawValue(QStringView rawValue);
    static QList<Language> allCases();

private:
    Case m_value;
};
