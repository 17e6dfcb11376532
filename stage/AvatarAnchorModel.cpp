/*
 * Keeps the avatar's anchor position, size and drag/physics flags for the overlay. The position is
 * read from the current user's preference keys at construction and written back only by
 * savePosition. Each setter emits its signal only when the value changes. The margin and window
 * frame are derived from the size on every call.
 */
#include "AvatarAnchorModel.h"

#include "core/ActiveUser.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace {
// A number, or text that is a number: the preferences file keeps every value
// as text, so a stored double comes back as a string. Anything else (other
// text, a list, infinities, NaN) reads as 0.
double storedNumber(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    bool ok = false;
    double number = 0.0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        number = value.toDouble(&ok);
        break;
    case QMetaType::QString:
        // Whitespace around the text is trimmed before parsing, so " 12.5 " reads as 12.5.
        number = value.toString().trimmed().toDouble(&ok);
        break;
    default:
        break;
    }
    return ok && std::isfinite(number) ? number : 0.0;
}
} // namespace

AvatarAnchorModel::AvatarAnchorModel(double avatarHeight, QObject *parent)
    : QObject(parent)
    , m_size(sizeForHeight(avatarHeight))
{
    const QSettings settings;
    // Each axis is read separately, so a saved X with no saved Y gives (x, 0).
    m_position = QPointF(storedNumber(settings, userScopedKey(positionXKey)),
                         storedNumber(settings, userScopedKey(positionYKey)));
}

void AvatarAnchorModel::setPosition(const QPointF &position)
{
    // QPointF equality is fuzzy, so a write that differs only by rounding noise emits nothing.
    if (position == m_position)
        return;
    m_position = position;
    Q_EMIT positionChanged();
}

void AvatarAnchorModel::setSize(const QSizeF &size)
{
    if (size == m_size)
        return;
    m_size = size;
    Q_EMIT sizeChanged();
}

void AvatarAnchorModel::setDragging(bool dragging)
{
    if (dragging == m_isDragging)
        return;
    m_isDragging = dragging;
    Q_EMIT isDraggingChanged();
}

void AvatarAnchorModel::setPhysicsActive(bool active)
{
    if (active == m_isPhysicsActive)
        return;
    m_isPhysicsActive = active;
    Q_EMIT isPhysicsActiveChanged();
}

double AvatarAnchorModel::margin() const
{
    // Example: height 300 gives size 168.75 × 300, so the margin is 168.75.
    return std::min(m_size.width(), m_size.height());
}

QSizeF AvatarAnchorModel::paddedSize() const
{
    const double m = margin();
    return {m_size.width() + m, m_size.height() + m};
}

QRectF AvatarAnchorModel::windowFrame() const
{
    // With size 168.75 × 300, the frame starts 84.375 points left of and below the anchor and
    // measures 337.5 × 468.75.
    const double half = margin() / 2.0;
    return {m_position - QPointF(half, half), paddedSize()};
}

void AvatarAnchorModel::savePosition() const
{
    // Both axes are stored as doubles. storedNumber also accepts them when they come back as text.
    QSettings settings;
    settings.setValue(userScopedKey(positionXKey), m_position.x());
    settings.setValue(userScopedKey(positionYKey), m_position.y());
}
