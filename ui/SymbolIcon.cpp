/*
 * Draws a named symbol of the icon set in one colour. The setters repaint and signal only when the
 * value really changes. paint takes a cached SVG renderer for the name and draws the symbol into
 * an offscreen image at the window's pixel ratio. It then recolours that image and draws it
 * centred in the item.
 */
#include "SymbolIcon.h"

#include "ui/IconSet.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

#include <memory>

namespace {
QSvgRenderer *renderer(const QString &name)
{
    // The cache lives for the whole process. A file that fails to load is stored as null, so it is
    // not loaded again on every paint and paint draws nothing for it.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.find(name);
    if (found == renderers.end()) {
        auto svg = std::make_shared<QSvgRenderer>(IconSet::path(name));
        found = renderers.insert(name, svg->isValid() ? svg : nullptr);
    }
    return found->get();
}
} // namespace

SymbolIcon::SymbolIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setImplicitSize(16, 16);
    setAntialiasing(true);
}

void SymbolIcon::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
    Q_EMIT nameChanged();
}

void SymbolIcon::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

bool SymbolIcon::valid() const
{
    return IconSet::contains(m_name);
}

void SymbolIcon::paint(QPainter *painter)
{
    if (!valid())
        return;
    QSvgRenderer *svg = renderer(m_name);
    if (!svg || width() <= 0 || height() <= 0)
        return;
    // Keep the symbol's proportions, centred in the item.
    QSizeF size = svg->defaultSize();
    size.scale(width(), height(), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());

    // Before the item is in a window, a ratio of 1 is used.
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Keeps the image at least 1×1 when a tiny target rounds to no pixels.
    QImage image((target.size() * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter tint(&image);
        tint.setRenderHint(QPainter::Antialiasing);
        svg->render(&tint, QRectF(QPointF(0, 0), target.size()));
        // SourceIn keeps the symbol's alpha and replaces its colours with m_color, so only the
        // symbol's shape shows.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(QPointF(0, 0), target.size()), m_color);
    }
    painter->drawImage(target.topLeft(), image);
}
