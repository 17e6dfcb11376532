#pragma once

#include "../stage/StageFixtures.h"

#include "core/ActiveUser.h"
#include "stage/FavoriteAnimationsService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <tuple>

// An animation variant of the test catalogue: file name, gender, repeat count.
using G = std::tuple<QString, QString, double>;

// One field of every row of a view model's list.
inline QStringList column(const QVariantList &rows, const char *key)
{
    QStringList values;
    for (const QVariant &row : rows)
        values.append(row.toMap().value(QLatin1String(key)).toString());
    return values;
}

// The file names of image URLs ("" stays "").
inline QStringList imageFileNames(const QStringList &urls)
{
    QStringList names;
    for (const QString &url : urls)
        names.append(QUrl(url).fileName());
    return names;
}

// The emotion catalogue of the favourites tests: a neutral face, a wink
// whose icon is a custom image, and a happy face with a symbol.
inline void writeTestEmotions(TestResources &resources)
{
    resources.writeEmotions(QJsonObject{
        {"order", QJsonArray{"neutral", "F_wink", "happy"}},
        {"emotions",
         QJsonObject{
             {"neutral", QJsonObject{{"displayName", "Neutral"}, {"icon", "face.smiling"},
                                     {"blendShapes", QJsonObject{{"browInnerUp", 0.0}}}}},
             {"happy", QJsonObject{{"displayName", "Happy"}, {"icon", "sun.max"},
                                   {"blendShapes", QJsonObject{{"mouthSmileLeft", 1.0}}}}},
             {"F_wink", QJsonObject{{"displayName", "Wink"}, {"icon", "custom:wink"},
                                    {"blendShapes", QJsonObject{{"eyeBlinkLeft", 1.0}}}}},
         }}});
}

// Nobody signed in and nothing stored: the service starts empty.
inline void clearFavorites(FavoriteAnimationsService &favorites)
{
    setActiveUserId(std::nullopt);
    QSettings().remove(FavoriteAnimationsService::favoritesKey);
    favorites.loadFavorites();
}
