#pragma once

#include "stage/AnimationCategory.h"
#include "stage/AnimationConfig.h"
#include "stage/AnimationGroup.h"
#include "stage/FavoriteAnimationIdentifier.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class FacialAnimationManager;
class FavoriteAnimationsService;
class GenderProvider;

// The controls panel's grid of favourite animations and emotions: the
// user's favourites, sorted, that the avatar can play, each with its
// picture; a click plays the animation or applies the emotion through the
// stage callbacks. Favourites are stored without the gender prefix of
// their group ("Standing_Idle_001"), so each is matched to the catalogue
// group that serves the avatar's gender. Rebuilt when the favourites, the
// gender or the face change. Main thread only.
class FavoritesGridModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the controls window")
    // [{key, groupId, category, image: URL or "", isTemplate, symbol: name or ""}]
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)
    // Any favourite at all, playable or not: the grid replaces the messages.
    Q_PROPERTY(bool hasFavorites READ hasFavorites NOTIFY tilesChanged)

public:
    // What the panel asks of the stage; each may be unset.
    struct Callbacks
    {
        std::function<void(const AnimationConfig &, AnimationCategory)> onAnimationSelected;
        std::function<void(const QString &)> onEmotionSelected;
        std::function<AvatarGender()> getAvatarGenderCallback;
        std::function<FacialAnimationManager *()> getFacialAnimationManager;
    };

    FavoritesGridModel(FavoriteAnimationsService &favorites, GenderProvider *genderProvider, Callbacks callbacks,
                       QObject *parent = nullptr);

    QVariantList tiles() const;
    bool hasFavorites() const;
    // The favourites the grid shows for a gender, in order: emotions always,
    // body animations when a catalogue group serves them.
    QList<FavoriteAnimationIdentifier> visibleFavorites(AvatarGender gender) const;

    // The catalogue group of a stored body-animation favourite for a gender:
    // the group named by the id with the gender's prefix ("F_", "M_"), then
    // without one, then with the other prefix, that lies in the favourite's
    // category and has a variant for the gender.
    static std::optional<AnimationGroup> catalogueGroup(const FavoriteAnimationIdentifier &favorite,
                                                        AvatarGender gender);

    // A click on the tile of that favourite.
    Q_INVOKABLE void activate(const QString &groupId, const QString &category);

Q_SIGNALS:
    void tilesChanged();

private:
    FavoriteAnimationsService &m_favorites;
    QPointer<GenderProvider> m_genderProvider;
    Callbacks m_callbacks;
};
