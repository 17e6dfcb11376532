/*
 * Builds the grid's tiles from the sorted favourites and turns a tile click into a stage callback.
 * Each body-animation favourite is matched to a catalogue group by catalogueGroup, both when
 * deciding which tiles to show and when playing one; emotions skip the catalogue. tilesChanged
 * fires when the favourites, the provider's gender or the facial animation manager change, and
 * tiles() builds a fresh list on each read instead of caching one.
 */
#include "FavoritesGridModel.h"

#include "GenderProvider.h"

#include "conversation/animations_window/AnimationPreviewImage.h"
#include "platform/EventBus.h"
#include "stage/AnimationManager.h"
#include "stage/FacialAnimationManager.h"
#include "stage/FavoriteAnimationsService.h"

namespace {
// Universal gets an empty prefix, so its own candidate is the bare id alone.
QString genderPrefix(AvatarGender gender)
{
    switch (gender) {
    case AvatarGender::female:
        return QStringLiteral("F_");
    case AvatarGender::male:
        return QStringLiteral("M_");
    case AvatarGender::universal:
        break;
    }
    return {};
}
} // namespace

FavoritesGridModel::FavoritesGridModel(FavoriteAnimationsService &favorites, GenderProvider *genderProvider,
                                       Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_favorites(favorites)
    , m_genderProvider(genderProvider)
    , m_callbacks(std::move(callbacks))
{
    connect(&favorites, &FavoriteAnimationsService::favoritesChanged, this, &FavoritesGridModel::tilesChanged);
    if (genderProvider)
        connect(genderProvider, &GenderProvider::genderChanged, this, &FavoritesGridModel::tilesChanged);
    // Emotion icons come from the face in force.
    EventBus::shared().observe(BusEvents::FacialAnimationManagerReady, this,
                               [this](const BusEvent &) { Q_EMIT tilesChanged(); });
}

std::optional<AnimationGroup> FavoritesGridModel::catalogueGroup(const FavoriteAnimationIdentifier &favorite,
                                                                 AvatarGender gender)
{
    const QString base = FavoriteAnimationsService::normalizedGroupId(favorite.groupId, favorite.category);
    const QString own = genderPrefix(gender);
    QStringList candidates;
    if (!own.isEmpty())
        candidates << own + base;
    candidates << base;
    // Example: for female and base "Standing_Idle_001", the candidates are "F_Standing_Idle_001",
    // "Standing_Idle_001", then "M_Standing_Idle_001"; for universal, the bare id comes first and
    // both prefixed forms follow it, female first.
    for (const AvatarGender other : {AvatarGender::female, AvatarGender::male}) {
        if (other != gender)
            candidates << genderPrefix(other) + base;
    }
    const QList<AnimationGroup> groups = AnimationManager().animationGroups(favorite.category);
    // Candidates form the outer loop, so prefix order wins over catalogue order; a group whose id
    // matches but has no variant for the gender is skipped.
    for (const QString &candidate : std::as_const(candidates)) {
        for (const AnimationGroup &group : groups) {
            if (group.id == candidate && group.variant(gender))
                return group;
        }
    }
    return std::nullopt;
}

QList<FavoriteAnimationIdentifier> FavoritesGridModel::visibleFavorites(AvatarGender gender) const
{
    QList<FavoriteAnimationIdentifier> visible;
    for (const FavoriteAnimationIdentifier &favorite : m_favorites.sortedFavorites()) {
        // Emotions are shown without any catalogue check.
        if (favorite.category == AnimationCategory::face || catalogueGroup(favorite, gender))
            visible.append(favorite);
    }
    return visible;
}

bool FavoritesGridModel::hasFavorites() const
{
    return !m_favorites.favorites().isEmpty();
}

QVariantList FavoritesGridModel::tiles() const
{
    // Without a provider the grid falls back to universal.
    const AvatarGender gender = m_genderProvider ? m_genderProvider->gender() : AvatarGender(AvatarGender::universal);
    FacialAnimationManager *face = m_callbacks.getFacialAnimationManager ? m_callbacks.getFacialAnimationManager()
                                                                         : nullptr;
    QVariantList tiles;
    for (const FavoriteAnimationIdentifier &favorite : visibleFavorites(gender)) {
        const bool isEmotion = favorite.category == AnimationCategory::face;
        // Emotions in their own colours; animation previews are shapes.
        const AnimationPreviewImage::Picture picture =
            isEmotion ? AnimationPreviewImage::emotionPicture(face ? face->emotionIcon(favorite.groupId)
                                                                   : QStringLiteral("face.smiling"))
                      : AnimationPreviewImage::animationPicture(gender, catalogueGroup(favorite, gender)->id);
        // The key joins category and group id, so the same id in two categories gives two distinct
        // keys.
        tiles.append(QVariantMap{
            {QStringLiteral("key"), favorite.category.rawValue() + u'/' + favorite.groupId},
            {QStringLiteral("groupId"), favorite.groupId},
            {QStringLiteral("category"), favorite.category.rawValue()},
            {QStringLiteral("image"), picture.image},
            {QStringLiteral("isTemplate"), !isEmotion},
            {QStringLiteral("symbol"), picture.symbol},
        });
    }
    return tiles;
}

void FavoritesGridModel::activate(const QString &groupId, const QString &category)
{
    const std::optional<AnimationCategory> parsed = AnimationCategory::fromRawValue(category);
    if (!parsed)
        return;
    // Face favourites go straight to the emotion callback; the catalogue is never consulted for
    // them.
    if (*parsed == AnimationCategory::face) {
        if (m_callbacks.onEmotionSelected)
            m_callbacks.onEmotionSelected(groupId);
        return;
    }
    // The gender here comes from getAvatarGenderCallback, not from the provider that tiles()
    // reads.
    const AvatarGender gender = m_callbacks.getAvatarGenderCallback ? m_callbacks.getAvatarGenderCallback()
                                                                    : AvatarGender(AvatarGender::universal);
    const std::optional<AnimationGroup> group = catalogueGroup({groupId, *parsed}, gender);
    if (!group)
        return;
    // Nothing happens when the config is missing or the callback is unset.
    const std::optional<AnimationConfig> config = AnimationManager().configForGroup(group->id, *parsed, gender);
    if (config && m_callbacks.onAnimationSelected)
        m_callbacks.onAnimationSelected(*config, *parsed);
}
