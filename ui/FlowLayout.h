#pragma once

#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// Places its children at their implicit sizes left to right, starting a new
// row when the next child would pass the right edge; spacing follows every
// child in a row and separates rows. Without a width it keeps one row.
class FlowLayout : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit FlowLayout(QQuickItem *parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

    // The size the layout needs for children of the given sizes when offered
    // a width (infinity for an open width).
    static QSizeF sizeThatFits(qreal proposedWidth, const QList<QSizeF> &sizes, qreal spacing);
    // The top-left corner of each child inside bounds.
    static QList<QPointF> placeSubviews(const QRectF &bounds, const QList<QSizeF> &sizes, qreal spacing);

Q_SIGNALS:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    QList<QQuickItem *> arrangedItems() const;

    qreal m_spacing = 0;
};
