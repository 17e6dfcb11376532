#pragma once

#include "FavoriteAnimationIdentifier.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantList>

// The signed-in user's favourite animations and emotions, one set for the
// whole process. Kept in the preferences under "favorite_animations" scoped
// to the current user (UTF-8 JSON array of identifiers) and read again at
// every "authStateChanged"; an entry that cannot be read is skipped with a
// warning, the others load. Gendered group ids ("F_Walk", "M_Walk") are
// stored without their prefix, so one mark covers both variants.
// Main thread only.
class FavoriteAnimationsService : public QObject
{
    Q_OBJECT
    // [{groupId, category}] in the order of sortedFavorites().
    Q_PROPERTY(QVariantList sortedFavoriteList READ sortedFavoriteList NOTIFY favoritesChanged)

public:
    static FavoriteAnimationsService &shared();

    explicit FavoriteAnimationsService(QObject *parent = nullptr);

    static inline const QString favoritesKey = QStringLiteral("favorite_animations");

    const QSet<FavoriteAnimationIdentifier> &favorites() const { return m_favorites; }
    void toggleFavorite(const QString &groupId, AnimationCategory category);
    bool isFavorite(const QString &groupId, AnimationCategory category) const;
    // By the category's raw value, then by group id.
    QList<FavoriteAnimationIdentifier> sortedFavorites() const;

    // The same for views, with the category as its raw value.
    Q_INVOKABLE void toggleFavorite(const QString &groupId, const QString &category);
    Q_INVOKABLE bool isFavorite(const QString &groupId, const QString &category) const;
    QVariantList sortedFavoriteList() const;

    // Drops the "F_" or "M_" prefix of a body animation's group id.
    static QString normalizedGroupId(const QString &groupId, AnimationCategory category);

    void loadFavorites();
    void saveFavorites();

Q_SIGNALS:
    void favoritesChanged();

private:
    void setFavorites(QSet<FavoriteAnimationIdentifier> favorites);

    QSet<FavoriteAnimationIdentifier> m_favorites;
};
