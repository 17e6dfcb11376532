#pragma once

#include <QRectF>
#include <QString>

#include <optional>

// The controls panel's size and place, in desktop coordinates (points,
// y up; see DesktopGeometry): 300 points wide, centred on the avatar, its
// bottom edge 10 points below the avatar's feet, kept 10 points inside the
// screen's visible frame, as high as what it shows. Pure functions.
class ControlsPanelGeometry
{
public:
    static constexpr double width = 300.0;
    static constexpr double minimumHeight = 60.0;
    static constexpr double maximumHeight = 400.0;
    static constexpr double gapBelowAvatar = 10.0;
    static constexpr double screenInset = 10.0;
    // A frame change that moves the pinned bottom edge by more than this
    // snaps back to it.
    static constexpr double pinTolerance = 0.5;

    struct Content
    {
        int messageCount = 0;
        bool isRecording = false; // recording or preparing to
        bool isFavoritesListVisible = false;
        bool hasFavorites = false;
        // What a shown error banner needs to show whole; 0 without one.
        double bannerHeight = 0.0;
    };

    // The message area (or the favourites grid), the close row and the input
    // bar or recording row, grown to a shown banner's height, within
    // 60 .. 400.
    static double height(const Content &content);

    // The panel's frame for the avatar rectangle: centred under it, clamped
    // into the visible frame when the window is on a screen (the left bound
    // wins when the frame is too narrow; no bound at the top).
    static QRectF frame(const QRectF &avatarRect, double height, const std::optional<QRectF> &visibleFrame);

    // A frame change that does not come from the placement keeps the bottom
    // edge where the placement put it: height changes grow and shrink the
    // panel upwards.
    static QRectF pinned(const QRectF &requested, std::optional<double> desiredY);

    // The input field's wanted height for its text: 22 points a line plus
    // 10, within 32 .. 120; only typed line breaks count, not wrapping.
    static double inputHeight(const QString &text);
    // The field's frame height for a wanted height: within 40 .. 120.
    static double inputFrameHeight(double inputHeight);
};
