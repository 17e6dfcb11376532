/*
 * Keeps a silhouette as a flat list of move, line and close elements and renders it as a
 * QPainterPath for PDF drawing or as SVG path text. boundingRect and mapped work on the points
 * alone, so the exporter can compute a fit and apply it before choosing a format.
 */
#include "SilhouettePath.h"

#include <QStringList>

#include <algorithm>

void SilhouettePath::addRect(const QRectF &rect)
{
    // Corners go top-left, top-right, bottom-right, bottom-left, so every rectangle has the same
    // winding.
    m_elements.push_back({Op::move, rect.topLeft()});
    m_elements.push_back({Op::line, rect.topRight()});
    m_elements.push_back({Op::line, rect.bottomRight()});
    m_elements.push_back({Op::line, rect.bottomLeft()});
    m_elements.push_back({Op::close, {}});
}

QRectF SilhouettePath::boundingRect() const
{
    bool first = true;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Element &element : m_elements) {
        // A close element carries a default point; counting it would drag the box to the origin.
        if (element.op == Op::close)
            continue;
        const QPointF &p = element.point;
        if (first) {
            minX = maxX = p.x();
            minY = maxY = p.y();
            first = false;
        } else {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    }
    // first still true means no point was seen, giving the empty QRectF that fitToPage rejects.
    return first ? QRectF() : QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// Example: origin (10, 20), scale 2.5 and offset (125, 0) map (10, 20) to (125, 0) and (14, 21) to
// (135, 2.5).
SilhouettePath SilhouettePath::mapped(const QPointF &origin, double scale, const QPointF &offset) const
{
    SilhouettePath result;
    result.m_elements.reserve(m_elements.size());
    for (const Element &element : m_elements) {
        if (element.op == Op::close)
            result.m_elements.push_back(element);
        else
            result.m_elements.push_back({element.op, (element.point - origin) * scale + offset});
    }
    return result;
}

QPainterPath SilhouettePath::toPainterPath() const
{
    QPainterPath path;
    // With winding fill, overlapping rectangles of the same winding stay filled instead of
    // cancelling out.
    path.setFillRule(Qt::WindingFill);
    for (const Element &element : m_elements) {
        switch (element.op) {
        case Op::move:
            path.moveTo(element.point);
            break;
        case Op::line:
            path.lineTo(element.point);
            break;
        case Op::close:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

QString SilhouettePath::svgPathData() const
{
    QStringList commands;
    commands.reserve(qsizetype(m_elements.size()));
    for (const Element &element : m_elements) {
        switch (element.op) {
        case Op::move:
            commands << QString::asprintf("M %.3f %.3f", element.point.x(), element.point.y());
            break;
        case Op::line:
            commands << QString::asprintf("L %.3f %.3f", element.point.x(), element.point.y());
            break;
        case Op::close:
            commands << QStringLiteral("Z");
            break;
        }
    }
    return commands.join(u' ');
}
