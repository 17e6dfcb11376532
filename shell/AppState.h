#pragma once

#include <QObject>
#include <QString>

// The phase the application is in (AppCoordinator). Two states are equal
// when their cases are, and for `launching` also their first-launch flags.
class AppState
{
    Q_GADGET
    Q_PROPERTY(Case value READ value CONSTANT)
    Q_PROPERTY(QString name READ description CONSTANT)

public:
    enum Case { launching, welcome, authentication, authenticated, avatarCreation, mainApp };
    Q_ENUM(Case)

    constexpr AppState(Case value = launching, bool isFirstLaunch = false) noexcept
        : m_value(value)
        , m_isFirstLaunch(value == launching && isFirstLaunch)
    {
    }
    static constexpr AppState makeLaunching(bool isFirstLaunch) { return AppState(launching, isFirstLaunch); }

    constexpr Case value() const noexcept { return m_value; }
    constexpr bool isFirstLaunch() const noexcept { return m_isFirstLaunch; }

    // The case's name; `launching` with its flag: "launching(isFirstLaunch: true)".
    QString description() const;

    constexpr bool operator==(const AppState &other) const = default;
    constexpr bool operator==(Case value) const { return m_value == value; }

private:
    Case m_value;
    bool m_isFirstLaunch;
};
