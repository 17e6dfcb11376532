#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// A flat list model that publishes its number of rows as `count`, with a
// signal, for views to bind to. Subclasses hold the rows and say how many.
class CountedListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    virtual int count() const = 0;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;

Q_SIGNALS:
    void countChanged();

protected:
    // Replaces every row at once; countChanged() only when their number changes.
    template<typename Row>
    void resetRows(QList<Row> &rows, const QList<Row> &replacement)
    {
        const bool countChanges = replacement.size() != rows.size();
        beginResetModel();
        rows = replacement;
        endResetModel();
        if (countChanges)
            Q_EMIT countChanged();
    }
};
