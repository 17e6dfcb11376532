#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Where the desktop avatar stands and how large it is, in desktop
// coordinates (points, origin bottom-left, y up; see DesktopGeometry).
// `position` is the bottom-left corner of the avatar rectangle, a 9:16
// portrait rectangle. The position is kept per user in the preferences
// ("avatarAnchorX", "avatarAnchorY"), written only by savePosition().
// Main thread only.
class AvatarAnchorModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QPointF position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool isDragging READ isDragging WRITE setDragging NOTIFY isDraggingChanged)
    Q_PROPERTY(bool isPhysicsActive READ isPhysicsActive WRITE setPhysicsActive NOTIFY isPhysicsActiveChanged)

public:
    static constexpr double widthFactor = 0.5625; // 9:16

    // Reads the saved position of the current user; a missing key, or a value
    // that is not a number, reads as 0.
    explicit AvatarAnchorModel(double avatarHeight, QObject *parent = nullptr);

    QPointF position() const { return m_position; }
    void setPosition(const QPointF &position);
    QSizeF size() const { return m_size; }
    void setSize(const QSizeF &size);
    bool isDragging() const { return m_isDragging; }
    void setDragging(bool dragging);
    bool isPhysicsActive() const { return m_isPhysicsActive; }
    void setPhysicsActive(bool active);

    // The avatar rectangle: where it can be hovered, clicked and dragged.
    QRectF avatarRect() const { return {m_position, m_size}; }
    // The margin m = min(width, height) that the overlay window adds, half on
    // each side.
    double margin() const;
    // (width + m, height + m).
    QSizeF paddedSize() const;
    // The overlay window's frame: the avatar rectangle grown by m/2 on each side.
    QRectF windowFrame() const;

    // Writes the position under the current user's keys. Nothing else: no
    // change notification, no clamping.
    void savePosition() const;

    static QSizeF sizeForHeight(double height) { return {widthFactor * height, height}; }

    const QString positionXKey = QStringLiteral("avatarAnchorX");
    const QString positionYKey = QStringLiteral("avatarAnchorY");

Q_SIGNALS:
    void positionChanged();
    void sizeChanged();
    void isDraggingChanged();
    void isPhysicsActiveChanged();

private:
    QPointF m_position;
    QSizeF m_size;
    bool m_isDragging = false;
    bool m_isPhysicsActive = false;
};
