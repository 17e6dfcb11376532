/*
 * Works out the controls panel's height from what it shows, its frame from the avatar's rectangle,
 * and the input field's height from its text, all from fixed point sizes and with no state kept.
 */
#include "ControlsPanelGeometry.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double rowHeight = 50.0;          // a message, the empty list, the close row
constexpr double listPadding = 60.0;
constexpr double maximumListHeight = 300.0;
constexpr double favoritesGridHeight = 250.0;
constexpr double inputBarHeight = 60.0;
constexpr double recordingRowHeight = 300.0;
constexpr double buttonSize = 40.0;
constexpr double maximumInputHeight = 120.0;

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}
} // namespace

double ControlsPanelGeometry::height(const Content &content)
{
    // Three messages, no favourites, not recording: min(150 + 60, 300) + 50 + 60 = 320. Six
    // messages give 300 + 50 + 60 = 410, which is capped at 400. An empty list gives 50 + 0 + 60 =
    // 110.
    const int n = content.messageCount;
    double upper = 0.0;
    if (content.isFavoritesListVisible)
        upper = content.hasFavorites ? favoritesGridHeight : 0.0;
    else
        upper = n > 0 ? std::min(rowHeight * n + listPadding, maximumListHeight) : rowHeight;
    const double closeRow = n > 0 ? rowHeight : 0.0;
    const double bottom = content.isRecording ? recordingRowHeight : inputBarHeight;
    return std::min(std::max({upper + closeRow + bottom, content.bannerHeight, minimumHeight}), maximumHeight);
}

QRectF ControlsPanelGeometry::frame(const QRectF &avatarRect, double height, const std::optional<QRectF> &visibleFrame)
{
    // An avatar at x 100 that is 200 wide gives x = 100 + (200 - 300) / 2 = 50.
    double x = avatarRect.x() + (avatarRect.width() - width) * 0.5;
    double y = avatarRect.y() - gapBelowAvatar;
    if (visibleFrame) {
        const QRectF &visible = *visibleFrame;
        x = std::max(visible.x() + screenInset, std::min(visible.x() + visible.width() - width - screenInset, x));
        y = std::max(visible.y() + screenInset, y);
    }
    return {x, y, width, height};
}

QRectF ControlsPanelGeometry::pinned(const QRectF &requested, std::optional<double> desiredY)
{
    // With a desired y of 100, a request at 100.3 stays where it is and one at 101 is moved back
    // to 100. The height is kept either way.
    if (!desiredY || std::abs(requested.y() - *desiredY) <= pinTolerance)
        return requested;
    return {requested.x(), *desiredY, requested.width(), requested.height()};
}

double ControlsPanelGeometry::inputHeight(const QString &text)
{
    // Three lines give 3 * 22 + 10 = 76, a single line gives 32, and five or more lines give 120.
    const qsizetype lines = std::count_if(text.cbegin(), text.cend(), isLineBreak) + 1;
    return std::min(std::max(double(lines) * 22.0 + 10.0, 32.0), maximumInputHeight);
}

double ControlsPanelGeometry::inputFrameHeight(double inputHeight)
{
    // A single line's wanted 32 becomes 40, the button's size.
    return std::max(std::min(inputHeight, maximumInputHeight), buttonSize);
}
