#pragma once

#include <QString>
#include <QVariantMap>

// One entry of the status menu: an action, a separator, or the signed-in
// user's row (the name with a Logout button).
struct StatusMenuItem
{
    enum Kind { command, separator, userRow };

    Kind kind = command;
    QString title;
    // The delegate's action: "openLogin", "logout", "quitApp", ...
    QString action;
    // With the platform's command modifier: "q" is Ctrl+Q.
    QString keyEquivalent;
    // A symbol of the icon set, and what it says to assistive technology.
    QString symbol;
    QString symbolDescription;
    bool enabled = true;

    static StatusMenuItem separatorItem() { return StatusMenuItem{separator, {}, {}, {}, {}, {}, true}; }

    QVariantMap toVariantMap() const;
    bool operator==(const StatusMenuItem &) const = default;
};
