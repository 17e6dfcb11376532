#pragma once

#include "AvatarCardState.h"

#include "ui/CountedListModel.h"

#include <QtQml/qqmlregistration.h>

// The overview's cards in the library's order, one role: "card", an
// AvatarCardState. Updates keep the rows that stay, so a card that only
// changes (highlighted, renamed, done loading) keeps its delegate and can
// animate; added and removed avatars are inserted and removed in place.
class AvatarCardListModel : public CountedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The avatars overview makes its card list")

public:
    enum Role { CardRole = Qt::UserRole + 1 };

    explicit AvatarCardListModel(QObject *parent = nullptr);

    int count() const override { return int(m_cards.size()); }
    const QList<AvatarCardState> &cards() const { return m_cards; }
    // The row of the avatar with that local id, or -1.
    Q_INVOKABLE int indexOf(const QString &id) const;
    void setCards(const QList<AvatarCardState> &cards);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<AvatarCardState> m_cards;
};
