/*
 * Backs the animations window's QML: it lists the categories, builds the card data for the chosen
 * category or for the face's emotions, and hands clicks to callbacks set by the owner. Changes of
 * gender, favourites and face readiness all emit contentChanged so QML reads the lists again, and
 * choosing a category emits both signals. The face is asked of the stage on each call rather than
 * kept.
 */
#include "AnimationsViewModel.h"

#include "AnimationPreviewImage.h"

#include "conversation/controls/GenderProvider.h"
#include "platform/EventBus.h"
#include "stage/AvatarAnimationHost.h"
#include "stage/FacialAnimationManager.h"
#include "stage/FavoriteAnimationsService.h"

AnimationsViewModel::AnimationsViewModel(GenderProvider *genderProvider, AvatarAnimationHost *stage,
                                         FavoriteAnimationsService &favorites, QObject *parent)
    : QObject(parent)
    , m_genderProvider(genderProvider)
    , m_stage(stage)
    , m_favorites(favorites)
{
    // A null provider is allowed; the lists then use the universal gender.
    if (genderProvider)
        connect(genderProvider, &GenderProvider::genderChanged, this, &AnimationsViewModel::contentChanged);
    connect(&favorites, &FavoriteAnimationsService::favoritesChanged, this, &AnimationsViewModel::contentChanged);
    // The face can become ready after construction, and this makes the emotions list refresh at
    // that point.
    EventBus::shared().observe(BusEvents::FacialAnimationManagerReady, this,
                               [this](const BusEvent &) { Q_EMIT contentChanged(); });
}

QStringList AnimationsViewModel::categories()
{
    QStringList names;
    for (AnimationCategory category : AnimationCategory::allCases())
        names.append(category.rawValue());
    return names;
}

QString AnimationsViewModel::selectedCategoryRawValue() const
{
    return m_selectedCategory ? m_selectedCategory->rawValue() : QString();
}

FacialAnimationManager *AnimationsViewModel::facialAnimationManager() const
{
    return m_stage ? m_stage->facialAnimationManager() : nullptr;
}

QList<AnimationConfig> AnimationsViewModel::animationConfigs() const
{
    // With no category chosen, or with the emotions category, there are no animation configs.
    if (!m_selectedCategory || showsEmotions())
        return {};
    // The QPointer also turns null once the provider is destroyed, and the universal gender is
    // used then.
    const AvatarGender gender = m_genderProvider ? m_genderProvider->gender() : AvatarGender(AvatarGender::universal);
    return m_animationManager.animationConfigs(*m_selectedCategory, gender);
}

QStringList AnimationsViewModel::emotionIds() const
{
    const FacialAnimationManager *face = facialAnimationManager();
    return face ? face->availableEmotions() : QStringList();
}

QVariantList AnimationsViewModel::animations() const
{
    QVariantList list;
    if (!m_selectedCategory || showsEmotions())
        return list;
    const AvatarGender gender = m_genderProvider ? m_genderProvider->gender() : AvatarGender(AvatarGender::universal);
    // animationConfigs() applies the same category and gender checks again, so the list matches it
    // entry for entry.
    for (const AnimationConfig &config : animationConfigs()) {
        list.append(QVariantMap{
            {QStringLiteral("groupId"), config.groupId},
            {QStringLiteral("previewImage"), AnimationPreviewImage::animationPicture(gender, config.groupId).image},
            {QStringLiteral("isFavorite"), m_favorites.isFavorite(config.groupId, *m_selectedCategory)},
        });
    }
    return list;
}

QVariantList AnimationsViewModel::emotions() const
{
    QVariantList list;
    if (!showsEmotions())
        return list;
    const FacialAnimationManager *face = facialAnimationManager();
    // emotionIds() returns no ids without a face, so face is only dereferenced for ids that came
    // from it.
    for (const QString &id : emotionIds()) {
        const AnimationPreviewImage::Picture picture = AnimationPreviewImage::emotionPicture(face->emotionIcon(id));
        list.append(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("symbol"), picture.symbol},
            {QStringLiteral("image"), picture.image},
            {QStringLiteral("isFavorite"), m_favorites.isFavorite(id, AnimationCategory::face)},
        });
    }
    return list;
}

void AnimationsViewModel::viewAppeared()
{
    // Only an appearance without a category picks Idle; later appearances keep the category the
    // user left.
    if (!m_selectedCategory)
        selectCategory(AnimationCategory(AnimationCategory::idle).rawValue());
}

void AnimationsViewModel::selectCategory(const QString &rawValue)
{
    const auto category = AnimationCategory::fromRawValue(rawValue);
    // Unknown raw values and choosing the category already shown are ignored, so neither emits a
    // signal.
    if (!category || m_selectedCategory == *category)
        return;
    m_selectedCategory = *category;
    Q_EMIT selectedCategoryChanged();
    Q_EMIT contentChanged();
}

void AnimationsViewModel::activateAnimation(const QString &groupId)
{
    if (!m_selectedCategory || !m_onAnimationSelected)
        return;
    // The group id is looked up among the current category's configs for the current gender; an id
    // not found there, or a missing callback, does nothing.
    for (const AnimationConfig &config : animationConfigs()) {
        if (config.groupId == groupId) {
            m_onAnimationSelected(config, *m_selectedCategory);
            return;
        }
    }
}

void AnimationsViewModel::activateEmotion(const QString &id)
{
    // The id is not checked against the face's emotions; without a callback the click is dropped.
    if (m_onEmotionSelected)
        m_onEmotionSelected(id);
}

void AnimationsViewModel::toggleAnimationFavorite(const QString &groupId)
{
    // Favourites are keyed by category, so with no category chosen the toggle is ignored; the list
    // refresh comes through the service's favoritesChanged.
    if (m_selectedCategory)
        m_favorites.toggleFavorite(groupId, *m_selectedCategory);
}

void AnimationsViewModel::toggleEmotionFavorite(const QString &id)
{
    // Emotion favourites are stored under the face category, the same key emotions() reads.
    m_favorites.toggleFavorite(id, AnimationCategory::face);
}
