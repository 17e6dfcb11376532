/*
 * Keeps the overview's card list in step with a new list of AvatarCardState while sending the
 * smallest model signals it can. setCards first removes the rows whose avatar id is gone. If the
 * surviving rows keep their order, it then inserts and updates rows in place; otherwise it resets
 * the whole model. Rows are matched by avatar.id, and countChanged fires only when the row count
 * differs. data serves the single card role for valid top-level indexes.
 */
#include "AvatarCardListModel.h"

#include <QSet>

namespace {
// The avatar ids of the cards in list order, duplicates kept, so callers can compare both order
// and size.
QList<QUuid> idsOf(const QList<AvatarCardState> &cards)
{
    QList<QUuid> ids;
    ids.reserve(cards.size());
    for (const AvatarCardState &card : cards)
        ids.append(card.avatar.id);
    return ids;
}
} // namespace

AvatarCardListModel::AvatarCardListModel(QObject *parent)
    : CountedListModel(parent)
{
}

int AvatarCardListModel::indexOf(const QString &id) const
{
    // An id text that does not parse gives a null QUuid, which matches only a card whose id is
    // null too.
    const QUuid wanted(id);
    for (qsizetype row = 0; row < m_cards.size(); ++row) {
        if (m_cards[row].avatar.id == wanted)
            return int(row);
    }
    return -1;
}

void AvatarCardListModel::setCards(const QList<AvatarCardState> &cards)
{
    const int countBefore = count();
    const QList<QUuid> wanted = idsOf(cards);
    const QSet<QUuid> wantedSet(wanted.begin(), wanted.end());

    // Rows whose avatar went, from the end so the rows before stay put.
    for (qsizetype row = m_cards.size() - 1; row >= 0; --row) {
        if (!wantedSet.contains(m_cards[row].avatar.id)) {
            beginRemoveRows({}, int(row), int(row));
            m_cards.removeAt(row);
            endRemoveRows();
        }
    }
    // New avatars where the new list has them, while the kept ones are in
    // the same order; anything else starts over.
    const QList<QUuid> kept = idsOf(m_cards);
    QList<QUuid> keptInNewOrder = wanted;
    const QSet<QUuid> keptSet(kept.begin(), kept.end());
    keptInNewOrder.removeIf([&](const QUuid &id) { return !keptSet.contains(id); });
    // Example: old rows A,B,C and new list C,D,A leave A,C after removal, but the kept ids in the
    // new order are C,A, so the model resets. A duplicate id in the new list also resets, since
    // the row-by-row pass below cannot match two rows to one id.
    if (keptInNewOrder != kept || wantedSet.size() != wanted.size()) {
        beginResetModel();
        m_cards = cards;
        endResetModel();
    } else {
        for (qsizetype row = 0; row < cards.size(); ++row) {
            // The kept rows already sit in the new order, so a row whose id differs from the new
            // list's at the same index must be a new avatar. With A,C kept and the new list A,B,C,
            // row 1 holds C, so B is inserted there and C moves to row 2.
            if (row >= m_cards.size() || m_cards[row].avatar.id != cards[row].avatar.id) {
                beginInsertRows({}, int(row), int(row));
                m_cards.insert(row, cards[row]);
                endInsertRows();
            } else if (!(m_cards[row] == cards[row])) {
                m_cards[row] = cards[row];
                const QModelIndex changed = index(int(row));
                Q_EMIT dataChanged(changed, changed, {CardRole});
            }
        }
    }
    if (count() != countBefore)
        Q_EMIT countChanged();
}

QVariant AvatarCardListModel::data(const QModelIndex &index, int role) const
{
    if (role != CardRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return QVariant::fromValue(m_cards[index.row()]);
}

QHash<int, QByteArray> AvatarCardListModel::roleNames() const
{
    return {{CardRole, QByteArrayLiteral("card")}};
}
