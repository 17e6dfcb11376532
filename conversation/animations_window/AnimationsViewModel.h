#pragma once

#include "stage/AnimationCategory.h"
#include "stage/AnimationConfig.h"
#include "stage/AnimationManager.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AvatarAnimationHost;
class FacialAnimationManager;
class FavoriteAnimationsService;
class GenderProvider;

// What the animations window shows: the category bar, the chosen
// category's animations for the avatar's gender or the face's emotions, and
// which of them are favourites. Lists are computed afresh whenever the
// category, the gender, the face or the favourites change. Clicks go back to the
// window controller through the two callbacks. Main thread only.
class AnimationsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the animations window")
    // The categories' raw values, in order ("Idle" .. "Emotions").
    Q_PROPERTY(QStringList categories READ categories CONSTANT)
    // The shown category's raw value; empty while none is chosen.
    Q_PROPERTY(QString selectedCategory READ selectedCategoryRawValue NOTIFY selectedCategoryChanged)
    Q_PROPERTY(bool showsEmotions READ showsEmotions NOTIFY selectedCategoryChanged)
    // [{groupId, previewImage: file URL or "", isFavorite}], in catalogue order.
    Q_PROPERTY(QVariantList animations READ animations NOTIFY contentChanged)
    // [{id, symbol: symbol name or "", image: file URL or "", isFavorite}].
    Q_PROPERTY(QVariantList emotions READ emotions NOTIFY contentChanged)

public:
    using AnimationSelected = std::function<void(const AnimationConfig &, AnimationCategory)>;
    using EmotionSelected = std::function<void(const QString &)>;

    // The emotions are those of the stage's face in force, asked each time:
    // the stage replaces its face (and lets the old one go) as the avatar
    // loads.
    AnimationsViewModel(GenderProvider *genderProvider, AvatarAnimationHost *stage,
                        FavoriteAnimationsService &favorites, QObject *parent = nullptr);

    static QStringList categories();
    std::optional<AnimationCategory> selectedCategory() const { return m_selectedCategory; }
    QString selectedCategoryRawValue() const;
    bool showsEmotions() const { return m_selectedCategory == AnimationCategory::face; }
    QVariantList animations() const;
    QVariantList emotions() const;

    // The configs and emotion ids the lists are made of.
    QList<AnimationConfig> animationConfigs() const;
    QStringList emotionIds() const;
    FacialAnimationManager *facialAnimationManager() const;

    void setOnAnimationSelected(AnimationSelected callback) { m_onAnimationSelected = std::move(callback); }
    void setOnEmotionSelected(EmotionSelected callback) { m_onEmotionSelected = std::move(callback); }

    // The view was shown: without a category, Idle.
    Q_INVOKABLE void viewAppeared();
    Q_INVOKABLE void selectCategory(const QString &rawValue);
    Q_INVOKABLE void activateAnimation(const QString &groupId);
    Q_INVOKABLE void activateEmotion(const QString &id);
    Q_INVOKABLE void toggleAnimationFavorite(const QString &groupId);
    Q_INVOKABLE void toggleEmotionFavorite(const QString &id);

Q_SIGNALS:
    void selectedCategoryChanged();
    void contentChanged();

private:
    AnimationManager m_animationManager;
    QPointer<GenderProvider> m_genderProvider;
    QPointer<AvatarAnimationHost> m_stage;
    FavoriteAnimationsService &m_favorites;
    std::optional<AnimationCategory> m_selectedCategory;
    AnimationSelected m_onAnimationSelected;
    EmotionSelected m_onEmotionSelected;
};
