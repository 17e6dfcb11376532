/*
 * Reports count() as the row count for the root index, and zero rows under any child index.
 */
#include "CountedListModel.h"

int CountedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}
