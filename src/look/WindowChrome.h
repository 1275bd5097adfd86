#pragma once

#include <QRect>
#include <Qt>

// The geometry rules of the borderless main window: where the resize zones
// are along its edges, and how a drag in one of them changes the bounds.

enum class TResizeZone
{
    rzNone,
    rzTopLeft,
    rzBottomLeft,
    rzTopRight,
    rzBottomRight,
    rzLeft,
    rzRight,
    rzTop,
    rzBottom,
};

inline constexpr int ResizeEdgeDepth = 3;
inline constexpr int ResizeCornerSize = 5;
inline constexpr int MinClientWidth = 414;
inline constexpr int MinClientHeight = 516;

// The zone under client position (x, y) of a client area cw x ch; corners
// are tested first.
TResizeZone ResizeZoneAt(int x, int y, int cw, int ch);
Qt::CursorShape ZoneCursor(TResizeZone zone);

// The bounds after dragging zone by (dx, dy) from start: each axis is held at
// its minimum, and the edge opposite the dragged one stays where it was.
QRect ResizedBounds(TResizeZone zone, const QRect &start, int dx, int dy);
