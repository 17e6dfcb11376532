#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The avatar creator's body type preset; SELECTABLE lets the user choose.
class BodyType
{
    Q_GADGET
    Q_PROPERTY(Case value READ value CONSTANT)
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)

public:
    enum Case { SELECTABLE, FULLBODY, HALFBODY };
    Q_ENUM(Case)

    constexpr BodyType(Case value = SELECTABLE) noexcept
        : m_value(value)
    {
    }
    constexpr operator Case() const noexcept { return m_value; }
    constexpr Case value() const noexcept { return m_value; }

    QString rawValue() const;

    // Exact, case-sensitive match; any other text gives nothing.
    static std::optional<BodyType> fromRawValue(QStringView rawValue);
    static QList<BodyType> allCases();

private:
    Case m_value;
};
