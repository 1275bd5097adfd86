#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <Qt>

class QMenu;
class QWidget;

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
// The window's edges that a zone resizes, for the compositor.
Qt::Edges ZoneEdges(TResizeZone zone);
Qt::CursorShape ZoneCursor(TResizeZone zone);

// The bounds after dragging zone by (dx, dy) from start: each axis is held at
// its minimum, and the edge opposite the dragged one stays where it was.
QRect ResizedBounds(TResizeZone zone, const QRect &start, int dx, int dy);

// Stored bounds made fit for the screens there are now: at least the
// minimum size, no larger than the work area, and moved onto the work area
// of the screen that shows most of them (the first screen when none does).
// screens holds the work areas; an empty list leaves the bounds as they are.
QRect VisibleBounds(const QRect &bounds, const QList<QRect> &screens);

// The chrome of a window without a system frame: its bare surfaces move it,
// its edges and corners resize it, a double click in the title band asks for
// maximising, and a right click opens its menu. One object serves one window
// and watches the window and the surfaces added to it; the About box uses it
// for moving only.
class TWindowChrome : public QObject
{
    Q_OBJECT

public:
    explicit TWindowChrome(QWidget *window);

    // A child that acts as the window's bare surface.
    void AddSurface(QWidget *surface);
    // Resizing by the edges, and maximising; off, any button moves the window.
    void SetResizable(bool resizable) { FResizable = resizable; }
    void SetMenu(QMenu *menu) { FMenu = menu; }
    // A double click above this widget's lower edge is a click on the
    // maximise button; the widget is also a surface.
    void SetTitleBand(QWidget *band);

    bool Maximized() const { return FMaximized; }
    // The window's bounds when not maximised.
    QRect NormalBounds() const;
    bool Resizing() const { return FResizing; }
    TResizeZone ResizeZone() const { return FResizeZone; }
    // Maximises to the work area of the window's screen, or restores.
    void ToggleMaximized();
    // Whether windows have no place on the screen that the program knows or
    // sets (Wayland): the compositor moves, resizes and maximises them.
    static bool PlacedByCompositor();

    // The mouse on a bare surface, in the window's client coordinates.
    void MouseDown(Qt::MouseButton button, QPoint clientPos, QPoint globalPos);
    void MouseMove(QPoint clientPos, QPoint globalPos);
    void MouseUp();
    void DoubleClick(QPoint clientPos);

Q_SIGNALS:
    void titleDoubleClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ClearSpeedButtonHover();

    QWidget *FWindow;
    QMenu *FMenu = nullptr;
    QWidget *FTitleBand = nullptr;
    bool FResizable = true;
    bool FMaximized = false;
    bool FResizing = false;
    bool FMovingByHand = false;
    TResizeZone FResizeZone = TResizeZone::rzNone;
    QRect FSavedBounds;
    QRect FResizeStart;
    QPoint FResizeOrigin;
    QPoint FMoveOffset;
};
