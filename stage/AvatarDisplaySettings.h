#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The desktop avatar's display settings as its view observes them: the
// avatar's height in points (300 at first, then the anchor's height).
class AvatarDisplaySettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the overlay window controller")
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)

public:
    explicit AvatarDisplaySettings(double height = 300.0, QObject *parent = nullptr);

    double height() const { return m_height; }
    void setHeight(double height);

Q_SIGNALS:
    void heightChanged();

private:
    double m_height;
};
