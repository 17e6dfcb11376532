/*
 * Wraps child items into rows at their implicit sizes and lays them out in a polish pass. Adding
 * or removing a child, a change to a child's implicit size or visibility, a width change and a
 * spacing change each schedule polish(). updatePolish() then collects the visible non-Repeater
 * children, positions them with placeSubviews and sets the implicit size from sizeThatFits. The
 * two static functions share one wrapping rule, so the computed height matches the placed rows.
 */
#include "FlowLayout.h"

#include <limits>

FlowLayout::FlowLayout(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void FlowLayout::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing, m_spacing))
        return;
    m_spacing = spacing;
    polish();
    Q_EMIT spacingChanged();
}

QSizeF FlowLayout::sizeThatFits(qreal proposedWidth, const QList<QSizeF> &sizes, qreal spacing)
{
    qreal x = 0, rowHeight = 0, y = 0;
    for (const QSizeF &size : sizes) {
        // Only the child's own width is tested, not its trailing spacing: at width 100 with
        // spacing 10, children of width 40 sit at x 0 and 50, and a third one of width 30 starts a
        // new row because 100 + 30 exceeds 100.
        if (x + size.width() > proposedWidth) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        x += size.width() + spacing;
        rowHeight = qMax(rowHeight, size.height());
    }
    // The height is the tallest child of each row plus spacing between rows; the width returned is
    // the one proposed, which may be infinity.
    return {proposedWidth, y + rowHeight};
}

QList<QPointF> FlowLayout::placeSubviews(const QRectF &bounds, const QList<QSizeF> &sizes, qreal spacing)
{
    QList<QPointF> positions;
    positions.reserve(sizes.size());
    qreal x = bounds.left(), y = bounds.top(), rowHeight = 0;
    for (const QSizeF &size : sizes) {
        if (x + size.width() > bounds.right()) {
            x = bounds.left();
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        positions.append({x, y});
        x += size.width() + spacing;
        rowHeight = qMax(rowHeight, size.height());
    }
    return positions;
}

QList<QQuickItem *> FlowLayout::arrangedItems() const
{
    QList<QQuickItem *> items;
    for (QQuickItem *child : childItems()) {
        // A Repeater sits among the children it makes but takes no place.
        if (child->isVisible() && !child->inherits("QQuickRepeater"))
            items.append(child);
    }
    return items;
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemChildAddedChange) {
        QQuickItem *child = value.item;
        connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // Drops every connection from the removed child to this layout, so its later size or
        // visibility changes no longer schedule a layout.
        disconnect(value.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void FlowLayout::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    // Only the width affects wrapping, so a change in height alone does not lay the children out
    // again.
    if (newGeometry.width() != oldGeometry.width())
        polish();
    QQuickItem::geometryChange(newGeometry, oldGeometry);
}

void FlowLayout::updatePolish()
{
    const QList<QQuickItem *> items = arrangedItems();
    QList<QSizeF> sizes;
    sizes.reserve(items.size());
    for (QQuickItem *item : items)
        sizes.append({item->implicitWidth(), item->implicitHeight()});

    // A zero or negative width counts as no width: the layout uses an infinite width, so no child
    // ever wraps.
    const bool openWidth = width() <= 0;
    const qreal available = openWidth ? std::numeric_limits<qreal>::infinity() : width();
    const QList<QPointF> positions = placeSubviews(QRectF(0, 0, available, 0), sizes, m_spacing);
    qreal right = 0;
    for (qsizetype index = 0; index < items.size(); ++index) {
        items[index]->setPosition(positions[index]);
        items[index]->setSize(sizes[index]);
        // With an open width the implicit width becomes the right edge of the farthest child,
        // without its trailing spacing.
        right = qMax(right, positions[index].x() + sizes[index].width());
    }
    const QSizeF needed = sizeThatFits(available, sizes, m_spacing);
    setImplicitSize(openWidth ? right : width(), needed.height());
}
