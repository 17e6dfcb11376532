#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

// The categories of the body-animation catalogue. The raw value is also the
// category's resource folder and the category key of a favourite; `face`
// ("Emotions") stands for the facial emotions.
class AnimationCategory
{
    Q_GADGET
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)

public:
    enum Case { idle, dance, motion, expression, other, face };
    Q_ENUM(Case)

    constexpr AnimationCategory(Case value = idle) noexcept
        : m_value(value)
    {
    }
    constexpr operator Case() const noexcept { return m_value; }
    constexpr Case value() const noexcept { return m_value; }

    // "Idle", "Dance", "Motion", "Expression", "Other" or "Emotions".
    QString rawValue() const;

    // Exact, case-sensitive match; any other text gives nothing.
    static std::optional<AnimationCategory> fromRawValue(QStringView rawValue);
    // In declaration order.
    static QList<AnimationCategory> allCases();

private:
    Case m_value;
};

size_t qHash(AnimationCategory category, size_t seed = 0) noexcept;
