#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

// An avatar's body gender; it picks the gendered animation variants.
// `universal` stands in wherever the gender is not known.
class AvatarGender
{
    Q_GADGET
    Q_PROPERTY(Case value READ value CONSTANT)
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)

public:
    enum Case { male, female, universal };
    Q_ENUM(Case)

    constexpr AvatarGender(Case value = universal) noexcept
        : m_value(value)
    {
    }
    constexpr operator Case() const noexcept { return m_value; }
    constexpr Case value() const noexcept { return m_value; }

    // "male", "female" or "universal".
    QString rawValue() const;

    // Exact, case-sensitive match; any other text gives nothing.
    static std::optional<AvatarGender> fromRawValue(QStringView rawValue);
    static QList<AvatarGender> allCases();

private:
    Case m_value;
};

size_t qHash(AvatarGender gender, size_t seed = 0) noexcept;
