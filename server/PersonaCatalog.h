#pragma once

#include "Records.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A preset character: what the preset list shows, and the persona a profile
// following it gets.
struct PersonaPresetEntry
{
    QString id;
    QString displayName;
    QString shortLabel;
    QString description;
    PersonaFields persona; // archetype = displayName, background = description
};

// The built-in presets and the dictionaries of the persona builder.
namespace PersonaCatalog {
const QList<PersonaPresetEntry> &presets();
std::optional<PersonaPresetEntry> preset(const QString &id);

QJsonArray presetsJson();
QJsonObject dictionariesJson();

// The option ids a persona may carry.
const QStringList &messageLengths();
const QStringList &initiatives();
const QStringList &selfDisclosures();
const QStringList &addressingStyles();
} // namespace PersonaCatalog
