/*
 * Holds the gender and emits genderChanged only when setGender receives a different value.
 */
#include "GenderProvider.h"

GenderProvider::GenderProvider(AvatarGender gender, QObject *parent)
    : QObject(parent)
    , m_gender(gender)
{
}

void GenderProvider::setGender(AvatarGender gender)
{
    if (m_gender == gender)
        return;
    m_gender = gender;
    Q_EMIT genderChanged();
}
