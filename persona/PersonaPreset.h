#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

struct PersonaPresetResponse;

// A preset as the program uses it: a starting character with its traits and
// suggested interests. Identified by `id`, the preset key.
struct PersonaPreset
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(QString shortLabel MEMBER shortLabel)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QStringList coreTraits MEMBER coreTraits)
    Q_PROPERTY(QStringList interests MEMBER interests)

public:
    QString id;
    QString displayName;
    QString shortLabel;
    QString description;
    QStringList coreTraits;
    QStringList interests;

    // Field by field, nothing changed or dropped.
    static PersonaPreset from(const PersonaPresetResponse &response);
    static QList<PersonaPreset> from(const QList<PersonaPresetResponse> &responses);

    bool operator==(const PersonaPreset &) const = default;
};

// Over all six fields in order, each list as its length and its texts.
size_t qHash(const PersonaPreset &preset, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(PersonaPreset)
