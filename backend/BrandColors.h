#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The product's own colours ("GradientStart", "GradientEnd": the background
// of the sign-in window and the welcome page), in the light and the dark
// appearance. QML reads them as the singleton BrandColors.
class BrandColors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor gradientStart READ gradientStart NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gradientEnd READ gradientEnd NOTIFY appearanceChanged)

public:
    explicit BrandColors(QObject *parent = nullptr);

    static QColor gradientStartColor(bool dark);
    static QColor gradientEndColor(bool dark);

    QColor gradientStart() const;
    QColor gradientEnd() const;

Q_SIGNALS:
    void appearanceChanged();
};
