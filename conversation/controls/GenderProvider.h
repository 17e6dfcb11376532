#pragma once

#include "core/AvatarGender.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The desktop avatar's gender for the controls panel and the animations
// window: the controls window keeps it equal to the active avatar's gender,
// and both views read it to offer that gender's animations.
class GenderProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the controls window")
    Q_PROPERTY(AvatarGender gender READ gender NOTIFY genderChanged)
    // "male", "female" or "universal".
    Q_PROPERTY(QString genderRawValue READ genderRawValue NOTIFY genderChanged)

public:
    explicit GenderProvider(AvatarGender gender = AvatarGender::universal, QObject *parent = nullptr);

    AvatarGender gender() const { return m_gender; }
    void setGender(AvatarGender gender);
    QString genderRawValue() const { return m_gender.rawValue(); }

Q_SIGNALS:
    void genderChanged();

private:
    AvatarGender m_gender;
};
