#include "look/WindowChrome.h"

#include <algorithm>

TResizeZone ResizeZoneAt(int x, int y, int cw, int ch)
{
    const int c = ResizeCornerSize;
    const int e = ResizeEdgeDepth;
    if (x < c && y < c)
        return TResizeZone::rzTopLeft;
    if (x < c && y > ch - c)
        return TResizeZone::rzBottomLeft;
    if (x > cw - c && y < c)
        return TResizeZone::rzTopRight;
    if (x > cw - c && y > ch - c)
        return TResizeZone::rzBottomRight;
    if (x < e)
        return TResizeZone::rzLeft;
    if (x > cw - e)
        return TResizeZone::rzRight;
    if (y < e)
        return TResizeZone::rzTop;
    if (y > ch - e)
        return TResizeZone::rzBottom;
    return TResizeZone::rzNone;
}

Qt::CursorShape ZoneCursor(TResizeZone zone)
{
    switch (zone) {
    case TResizeZone::rzTopLeft:
    case TResizeZone::rzBottomRight:
        return Qt::SizeFDiagCursor;
    case TResizeZone::rzBottomLeft:
    case TResizeZone::rzTopRight:
        return Qt::SizeBDiagCursor;
    case TResizeZone::rzLeft:
    case TResizeZone::rzRight:
        return Qt::SizeHorCursor;
    case TResizeZone::rzTop:
    case TResizeZone::rzBottom:
        return Qt::SizeVerCursor;
    case TResizeZone::rzNone:
        break;
    }
    return Qt::ArrowCursor;
}

QRect ResizedBounds(TResizeZone zone, const QRect &start, int dx, int dy)
{
    using Z = TResizeZone;
    int width = start.width();
    int height = start.height();
    const bool left = zone == Z::rzTopLeft || zone == Z::rzBottomLeft || zone == Z::rzLeft;
    const bool right = zone == Z::rzTopRight || zone == Z::rzBottomRight || zone == Z::rzRight;
    const bool top = zone == Z::rzTopLeft || zone == Z::rzTopRight || zone == Z::rzTop;
    const bool bottom = zone == Z::rzBottomLeft || zone == Z::rzBottomRight || zone == Z::rzBottom;
    if (left)
        width = std::max(start.width() - dx, MinClientWidth);
    else if (right)
        width = std::max(start.width() + dx, MinClientWidth);
    if (top)
        height = std::max(start.height() - dy, MinClientHeight);
    else if (bottom)
        height = std::max(start.height() + dy, MinClientHeight);
    const int x = left ? start.x() + start.width() - width : start.x();
    const int y = top ? start.y() + start.height() - height : start.y();
    return QRect(x, y, width, height);
}
