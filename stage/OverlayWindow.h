#pragma once

#include <QQuickWindow>

// The desktop avatar's window: borderless, see-through, without shadow,
// above ordinary windows on every workspace, out of the task bar; it never
// takes the keyboard focus. Pointer input reaches it only inside its input
// region (the avatar); elsewhere clicks go to the windows below.
class OverlayWindow : public QQuickWindow
{
    Q_OBJECT

public:
    explicit OverlayWindow(QWindow *parent = nullptr);

    // Window coordinates; an empty rectangle lets every click through.
    void setInputRegion(const QRect &region);
    QRect inputRegion() const { return m_inputRegion; }
    // Whether a point in window coordinates takes pointer input.
    bool acceptsMouseAt(const QPointF &windowPoint) const { return m_inputRegion.contains(windowPoint.toPoint()); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Logs once when the window shows without a compositing manager (X11):
    // a see-through window is then a black box.
    void warnWithoutCompositor();

    QRect m_inputRegion;
    bool m_warnedWithoutCompositor = false;
};
