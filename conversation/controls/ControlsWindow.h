#pragma once

#include <QQuickView>
#include <QRectF>

#include <optional>

class QQmlEngine;

// The controls panel's window: borderless, see-through, shadowless, above
// the avatar's window on every workspace and out of the task bar. It takes
// the keyboard when clicked (for typing) without the avatar's window ever
// becoming active. Hidden, it is fully transparent and lets every click
// through; it is never unmapped. Placed in desktop coordinates; its bottom
// edge stays where the last placement put it.
class ControlsWindow : public QQuickView
{
    Q_OBJECT

public:
    explicit ControlsWindow(QQmlEngine *engine);

    // The frame in desktop coordinates (DesktopGeometry).
    QRectF desktopFrame() const;
    // Applies the frame when it differs from the current one, and pins its
    // bottom edge there.
    void place(const QRectF &desktopFrame);
    std::optional<double> desiredY() const { return m_desiredY; }

    bool isPanelShown() const { return m_isPanelShown; }
    void setPanelShown(bool shown);
    // In front of the avatar's window, without taking the keyboard.
    void orderFront();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyInputRegion();

    std::optional<double> m_desiredY;
    bool m_isPanelShown = false;
    bool m_placing = false;
};
