#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// How serious the action of an ActionButton is; picks its colour.
namespace ActionButtonStyle {
Q_NAMESPACE
QML_ELEMENT

enum Value {
    Destructive, // red
    Warning,     // orange
    Neutral,     // the secondary foreground colour
};
Q_ENUM_NS(Value)
} // namespace ActionButtonStyle
