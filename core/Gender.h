#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The avatar creator's gender preset; NONE leaves it open.
class Gender
{
    Q_GADGET
    Q_PROPERTY(Case value READ value CONSTANT)
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)

public:
    enum Case { NONE, MALE, FEMALE };
    Q_ENUM(Case)

    constexpr Gender(Case value = NONE) noexcept
        : m_value(value)
    {
    }
    constexpr operator Case() const noexcept { return m_value; }
    constexpr Case value() const noexcept { return m_value; }

    QString rawValue() const;

    // Exact, case-sensitive match; any other text gives nothing.
    static std::optional<Gender> fromRawValue(QStringView rawValue);
    static QList<Gender> allCases();

private:
    Case m_value;
};
