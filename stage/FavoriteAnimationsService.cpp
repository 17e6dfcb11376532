/*
 * Holds the favourite set in memory and mirrors it to QSettings. Every toggle replaces the set
 * through setFavorites, which signals only on a real change, and then writes the whole set back.
 * Loading happens at construction and again on each AuthStateChanged event, under the key
 * userScopedKey gives. Lookups and toggles first normalise the group id, so callers may pass
 * gendered or bare ids; the string-taking methods parse the category's raw value so views reach
 * the same set.
 */
#include "FavoriteAnimationsService.h"

#include "core/ActiveUser.h"
#include "platform/EventBus.h"
#include "platform/JsonReader.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <algorithm>

FavoriteAnimationsService &FavoriteAnimationsService::shared()
{
    // Created on the first call and never deleted, so it outlives every caller.
    static FavoriteAnimationsService *instance = new FavoriteAnimationsService;
    return *instance;
}

FavoriteAnimationsService::FavoriteAnimationsService(QObject *parent)
    : QObject(parent)
{
    loadFavorites();
    EventBus::shared().observe(BusEvents::AuthStateChanged, this, [this](const BusEvent &) { loadFavorites(); });
}

QString FavoriteAnimationsService::normalizedGroupId(const QString &groupId, AnimationCategory category)
{
    // Only non-face categories lose the prefix: "F_Walk" becomes "Walk", while a face id "F_Smile"
    // stays as it is.
    if (category != AnimationCategory::face
        && (groupId.startsWith(QLatin1String("F_")) || groupId.startsWith(QLatin1String("M_"))))
        return groupId.mid(2);
    return groupId;
}

void FavoriteAnimationsService::setFavorites(QSet<FavoriteAnimationIdentifier> favorites)
{
    // Equal sets leave favoritesChanged unsent, so views bound to sortedFavoriteList do not
    // refresh for nothing.
    if (favorites == m_favorites)
        return;
    m_favorites = std::move(favorites);
    Q_EMIT favoritesChanged();
}

void FavoriteAnimationsService::toggleFavorite(const QString &groupId, AnimationCategory category)
{
    const FavoriteAnimationIdentifier identifier{normalizedGroupId(groupId, category), category};
    // Works on a copy so that setFavorites can compare the old and new sets.
    QSet<FavoriteAnimationIdentifier> changed = m_favorites;
    if (changed.contains(identifier))
        changed.remove(identifier);
    else
        changed.insert(identifier);
    setFavorites(std::move(changed));
    // saveFavorites reads m_favorites, so it must run after setFavorites has stored the new set.
    saveFavorites();
}

bool FavoriteAnimationsService::isFavorite(const QString &groupId, AnimationCategory category) const
{
    return m_favorites.contains({normalizedGroupId(groupId, category), category});
}

QList<FavoriteAnimationIdentifier> FavoriteAnimationsService::sortedFavorites() const
{
    QList<FavoriteAnimationIdentifier> sorted(m_favorites.begin(), m_favorites.end());
    // Case-sensitive comparison by UTF-16 code units: "Walk" sorts before "jump".
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        const int byCategory = QString::compare(a.category.rawValue(), b.category.rawValue());
        return byCategory != 0 ? byCategory < 0 : QString::compare(a.groupId, b.groupId) < 0;
    });
    return sorted;
}

void FavoriteAnimationsService::toggleFavorite(const QString &groupId, const QString &category)
{
    // An unknown raw value makes the toggle do nothing.
    if (const auto parsed = AnimationCategory::fromRawValue(category))
        toggleFavorite(groupId, *parsed);
}

bool FavoriteAnimationsService::isFavorite(const QString &groupId, const QString &category) const
{
    const auto parsed = AnimationCategory::fromRawValue(category);
    return parsed && isFavorite(groupId, *parsed);
}

QVariantList FavoriteAnimationsService::sortedFavoriteList() const
{
    QVariantList list;
    for (const FavoriteAnimationIdentifier &favorite : sortedFavorites())
        list.append(QVariantMap{{QStringLiteral("groupId"), favorite.groupId},
                                {QStringLiteral("category"), favorite.category.rawValue()}});
    return list;
}

void FavoriteAnimationsService::loadFavorites()
{
    const QVariant stored = QSettings().value(userScopedKey(favoritesKey));
    // No stored value, as for a user who never marked anything, clears the set left by the
    // previous user.
    if (!stored.isValid()) {
        setFavorites({});
        return;
    }
    const auto warn = [](const AppError &error) {
        Log::write(QStringLiteral("⚠️ FavoriteAnimationsService: Failed to load favorites: ") + error.description());
    };
    QList<JsonReader> elements;
    try {
        // A value that is not a readable JSON array empties the whole set.
        elements = JsonReader::parseArray(stored.toByteArray());
    } catch (const AppError &error) {
        warn(error);
        setFavorites({});
        return;
    }
    // One unreadable entry (an unknown category from a newer version) costs
    // that entry only: the next save would otherwise drop every favourite.
    QSet<FavoriteAnimationIdentifier> loaded;
    for (const JsonReader &favorite : std::as_const(elements)) {
        try {
            loaded.insert(FavoriteAnimationIdentifier::fromJson(favorite));
        } catch (const AppError &error) {
            warn(error);
        }
    }
    setFavorites(std::move(loaded));
}

void FavoriteAnimationsService::saveFavorites()
{
    QJsonArray array;
    for (const FavoriteAnimationIdentifier &favorite : std::as_const(m_favorites))
        array.append(favorite.toJson());
    // Written as compact UTF-8 JSON; the set's iteration order is arbitrary, so the stored array
    // order carries no meaning.
    QSettings().setValue(userScopedKey(favoritesKey), QJsonDocument(array).toJson(QJsonDocument::Compact));
}
