#pragma once

#include "FacialEmotionData.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

// The emotion catalogue "FacialEmotions.json": the entries by id and the
// display order exactly as the file gives it (duplicates and ids without an
// entry included). Nothing in it is fatal: a missing or broken file gives an
// empty catalogue, a bad entry costs only that entry.
struct FacialEmotionCatalog
{
    QStringList order;
    QHash<QString, FacialEmotionData> emotions;

    // Finds the file among the application's resources ("Resources/" first,
    // then the top), reads and parses it, logging as the facial animation
    // manager.
    static FacialEmotionCatalog load();
    // The same from the file's bytes.
    static FacialEmotionCatalog fromJson(const QByteArray &json);
};
