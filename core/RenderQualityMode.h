#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The render-quality choice of the avatar scene; the raw value is the case's name.
class RenderQualityMode
{
    Q_GADGET
    Q_PROPERTY(Case value READ value CONSTANT)
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)

public:
    enum Case { economy, balanced, maximum };
    Q_ENUM(Case)

    constexpr RenderQualityMode(Case value = balanced) noexcept
        : m_value(value)
    {
    }
    constexpr operator Case() const noexcept { return m_value; }
    constexpr Case value() const noexcept { return m_value; }

    QString rawValue() const;
    QString id() const { return rawValue(); }

    // Exact, case-sensitive match; any other text gives nothing.
    static std::optional<RenderQualityMode> fromRawValue(QStringView rawValue);
    static QList<RenderQualityMode> allCases();

private:
    Case m_value;
};
