#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// How the tools write numbers for people: times, diagnostic values and
// factors. A number that is no usable value (infinite, the largest double that
// stands for "for ever", NaN) never prints as digits. QML reads it as the
// singleton DevToolFormat.
class DevToolFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "1.500s"; "0.000s" for a value that is not finite.
    Q_INVOKABLE static QString timeText(double seconds);
    // "2.000"; "∞" for an infinite value or the largest double of either
    // sign, "n/a" for NaN.
    Q_INVOKABLE static QString numberText(double value);
    // "n/a" for null, else numberText.
    Q_INVOKABLE static QString optionalNumberText(const QVariant &value);
    // "1.0x".
    Q_INVOKABLE static QString multiplierText(double factor);
};
