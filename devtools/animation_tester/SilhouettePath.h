#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

// The traced outline of a silhouette: closed rectangles, each a move, three
// lines and a close, in the order they were added.
class SilhouettePath
{
public:
    enum class Op { move, line, close };
    struct Element
    {
        Op op;
        QPointF point; // unused for close
    };

    void addRect(const QRectF &rect);
    const std::vector<Element> &elements() const { return m_elements; }
    bool isEmpty() const { return m_elements.empty(); }
    // The box around every point; empty for an empty path.
    QRectF boundingRect() const;
    // Every point scaled by `scale` about `origin` and then moved by `offset`.
    SilhouettePath mapped(const QPointF &origin, double scale, const QPointF &offset) const;
    QPainterPath toPainterPath() const;
    // "M x y L x y ... Z", each number with three decimals, joined by spaces.
    QString svgPathData() const;

private:
    std::vector<Element> m_elements;
};
