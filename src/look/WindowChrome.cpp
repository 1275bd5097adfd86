/*
 * Gives a window moving, edge resizing and maximizing by handling the mouse itself. An event
 * filter on the window and its added surfaces turns events into window and screen coordinates and
 * passes them to MouseDown, MouseMove, MouseUp and DoubleClick. A move with no drag running
 * records the zone under the pointer, and the next press uses that zone to choose between moving
 * and resizing. Where the window system can do the dragging it is handed over; otherwise the
 * geometry is computed here.
 */
#include "look/WindowChrome.h"

#include "look/QuSpeedButton.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

// Corners are tested before edges, since a point in a corner can also lie within an edge's depth
// and would then resize in one direction only. The coordinates are relative to the window, with cw
// and ch its size.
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

Qt::Edges ZoneEdges(TResizeZone zone)
{
    switch (zone) {
    case TResizeZone::rzTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case TResizeZone::rzBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case TResizeZone::rzTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case TResizeZone::rzBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    case TResizeZone::rzLeft:
        return Qt::LeftEdge;
    case TResizeZone::rzRight:
        return Qt::RightEdge;
    case TResizeZone::rzTop:
        return Qt::TopEdge;
    case TResizeZone::rzBottom:
        return Qt::BottomEdge;
    case TResizeZone::rzNone:
        break;
    }
    return {};
}

// Computes from the geometry at the start of the drag, with dx and dy the whole distance since
// then. At a left or top edge a positive distance makes the window smaller.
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
    // Derived from the limited width, so the right edge stays put even when the minimum is
    // reached. Starting at x 100 with width 500, a left drag of 30 gives width 470 (if the minimum
    // allows it) and x 130; the right edge remains at 600.
    const int x = left ? start.x() + start.width() - width : start.x();
    const int y = top ? start.y() + start.height() - height : start.y();
    return QRect(x, y, width, height);
}

QRect VisibleBounds(const QRect &bounds, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return bounds;
    // The first screen is the fallback when the bounds touch none. Otherwise the screen showing
    // the largest part wins, and on a tie the earlier one in the list.
    QRect area = screens.first();
    qint64 best = 0;
    for (const QRect &screen : screens) {
        const QRect common = screen.intersected(bounds);
        const qint64 shown = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (shown > best) {
            best = shown;
            area = screen;
        }
    }
    // std::clamp requires the upper limit not to be below the lower one. The inner max ensures
    // this on a screen smaller than the minimum size, where the minimum wins.
    QRect fitted(bounds.topLeft(),
        QSize(std::clamp(bounds.width(), MinClientWidth, std::max(MinClientWidth, area.width())),
            std::clamp(bounds.height(), MinClientHeight, std::max(MinClientHeight, area.height()))));
    // QRect::right() is the last column inside, hence the + 1. On a screen of columns 0 to 1919 a
    // window 800 wide may start at 1120 at most, so one at 1800 moves there. A window wider than
    // the screen is put at its left edge; the top works the same way.
    fitted.moveLeft(
        std::clamp(fitted.left(), area.left(), std::max(area.left(), area.right() + 1 - fitted.width())));
    fitted.moveTop(
        std::clamp(fitted.top(), area.top(), std::max(area.top(), area.bottom() + 1 - fitted.height())));
    return fitted;
}

TWindowChrome::TWindowChrome(QWidget *window)
    : QObject(window)
    , FWindow(window)
{
    // Without tracking, moves arrive only while a button is held, and the zone and its cursor
    // could not follow the pointer before a press.
    window->setMouseTracking(true);
    window->installEventFilter(this);
}

void TWindowChrome::AddSurface(QWidget *surface)
{
    surface->installEventFilter(this);
}

void TWindowChrome::SetTitleBand(QWidget *band)
{
    FTitleBand = band;
    AddSurface(band);
}

void TWindowChrome::ClearSpeedButtonHover()
{
    const QList<TQuSpeedButton *> buttons = FWindow->findChildren<TQuSpeedButton *>();
    for (TQuSpeedButton *button : buttons) {
        if (button->MouseIn()) {
            // A button whose hover should end may not have had a leave event of its own, so it is
            // sent one and clears its state by its usual path. sendEvent delivers at once, so the
            // local event lives long enough.
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(button, &leave);
        }
    }
}

void TWindowChrome::MouseDown(Qt::MouseButton button, QPoint, QPoint globalPos)
{
    // A resizable window moves with the left button only, which leaves the right one for the menu;
    // a window of fixed size moves with whichever button is pressed.
    const bool moves = FResizable ? button == Qt::LeftButton : true;
    if (moves && !FMaximized && FResizeZone == TResizeZone::rzNone) {
        // The window system moves the window where it can; elsewhere (and
        // without a window manager) we follow the pointer ourselves.
        QWindow *handle = FWindow->windowHandle();
        if (!(handle && handle->startSystemMove())) {
            FMovingByHand = true;
            // The distance from the window's corner to the pointer stays constant during the move.
            // Pressed at (510, 310) with the window at (500, 300) it is (10, 10), so a pointer at
            // (600, 400) puts the window at (590, 390).
            FMoveOffset = globalPos - FWindow->pos();
        }
    } else if (button == Qt::LeftButton && !FMaximized && PlacedByCompositor()) {
        // The compositor resizes by the edge the pointer is on.
        if (QWindow *handle = FWindow->windowHandle())
            handle->startSystemResize(ZoneEdges(FResizeZone));
        // Cleared here because the compositor takes over the pointer and the release may not reach
        // MouseUp.
        FResizeZone = TResizeZone::rzNone;
    } else if (button == Qt::LeftButton && !FMaximized) {
        FResizing = true;
        FResizeStart = FWindow->geometry();
        FResizeOrigin = globalPos;
    } else if (button == Qt::RightButton && FMenu) {
        FMenu->popup(globalPos);
    }
}

void TWindowChrome::MouseMove(QPoint clientPos, QPoint globalPos)
{
    ClearSpeedButtonHover();
    if (FMaximized)
        return;
    // Comes before the FResizable test, since windows of fixed size can be moved too.
    if (FMovingByHand) {
        FWindow->move(globalPos - FMoveOffset);
        return;
    }
    if (!FResizable)
        return;
    if (!FResizing) {
        FResizeZone = ResizeZoneAt(clientPos.x(), clientPos.y(), FWindow->width(), FWindow->height());
        FWindow->setCursor(ZoneCursor(FResizeZone));
        return;
    }
    if (FResizeZone == TResizeZone::rzNone)
        return;
    // Measured from the press and not from the last move, so a drag past the minimum and back
    // returns to the same size.
    const QPoint delta = globalPos - FResizeOrigin;
    const QRect bounds = ResizedBounds(FResizeZone, FResizeStart, delta.x(), delta.y());
    // Past the minimum size many moves give the same bounds; those need no new layout.
    if (bounds != FWindow->geometry())
        FWindow->setGeometry(bounds);
}

void TWindowChrome::MouseUp()
{
    FResizing = false;
    FResizeZone = TResizeZone::rzNone;
    FMovingByHand = false;
}

void TWindowChrome::DoubleClick(QPoint clientPos)
{
    // The band's y is relative to its parent and clientPos to the window, so the band's parent
    // must start at the window's top.
    if (FResizable && FTitleBand && clientPos.y() < FTitleBand->y() + FTitleBand->height())
        Q_EMIT titleDoubleClicked();
}

QRect TWindowChrome::NormalBounds() const
{
    // While maximized the current geometry is the enlarged one, so the bounds saved by
    // ToggleMaximized are given instead.
    return FMaximized ? FSavedBounds : FWindow->geometry();
}

bool TWindowChrome::PlacedByCompositor()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void TWindowChrome::ToggleMaximized()
{
    if (PlacedByCompositor()) {
        // A geometry of the screen's size would run off it: the window's
        // state asks the compositor, which knows the work area.
        if (!FMaximized)
            FSavedBounds = FWindow->geometry();
        FMaximized = !FMaximized;
        // Only the maximized flag is changed; other state flags are kept. The saved bounds serve
        // NormalBounds here, as the compositor restores the size itself.
        FWindow->setWindowState(FMaximized ? (FWindow->windowState() | Qt::WindowMaximized)
                                           : (FWindow->windowState() & ~Qt::WindowMaximized));
        return;
    }
    if (!FMaximized) {
        // Must be saved before setGeometry overwrites it, or there would be nothing to return to.
        FSavedBounds = FWindow->geometry();
        // The work area, at its own origin, so no panel is covered.
        const QScreen *target = FWindow->screen() ? FWindow->screen() : QGuiApplication::primaryScreen();
        FWindow->setGeometry(target->availableGeometry());
        FMaximized = true;
    } else {
        FMaximized = false;
        FWindow->setGeometry(FSavedBounds);
    }
}

bool TWindowChrome::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    const bool window = widget == FWindow;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        MouseDown(mouse->button(), FWindow->mapFromGlobal(global), global);
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        // While a button is held Qt sends moves to the widget that was pressed. A drag begun on a
        // surface therefore arrives from that surface and must still reach MouseMove. Moves over a
        // surface without a drag only clear the button hover.
        if (window || FMovingByHand || FResizing)
            MouseMove(FWindow->mapFromGlobal(global), global);
        else
            ClearSpeedButtonHover();
        // Moves and releases are consumed for the window only; a surface still gets its own.
        return window;
    }
    case QEvent::MouseButtonRelease:
        MouseUp();
        return window;
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // On the window only the left button counts, on the title band every button.
        if ((window && mouse->button() == Qt::LeftButton) || widget == FTitleBand) {
            DoubleClick(FWindow->mapFromGlobal(mouse->globalPosition().toPoint()));
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
