/*
 * Shows a still picture of the screen, dimmed, and turns a mouse drag over it into a cut-out of
 * that picture. ShowOver puts the window up; press, move and release then keep FStart, FDragging
 * and FSelection current, and paintEvent draws from them. Release, Esc and the other mouse buttons
 * end in Finish, which reports chosen or cancelled and closes the window, and closing deletes it.
 */
#include "screenarea/ScreenAreaOverlay.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// A drag smaller than this either way is a click.
constexpr int MinimumSide = 4;

} // namespace

TScreenAreaOverlay::TScreenAreaOverlay(const QImage &picture, const QRect &place, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , FPicture(picture)
    , FPlace(place)
{
    setObjectName(u"frmScreenArea"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(place);
}

void TScreenAreaOverlay::SetHint(const QString &hint)
{
    FHint = hint;
    update();
}

void TScreenAreaOverlay::ShowOver()
{
    setGeometry(FPlace);
    showFullScreen();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    // Without a window manager to give it the focus, the keyboard is taken
    // so that Esc reaches the overlay.
    if (QGuiApplication::platformName() == u"xcb"_s)
        grabKeyboard();
}

void TScreenAreaOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect all = rect();
    painter.drawImage(all, FPicture);
    // The screen dimmed, the chosen area as it is.
    QRegion dim(all);
    if (!FSelection.isEmpty())
        dim -= FSelection;
    painter.save();
    painter.setClipRegion(dim);
    painter.fillRect(all, QColor(0, 0, 0, 96));
    painter.restore();
    if (!FSelection.isEmpty()) {
        painter.setPen(QPen(QColor(0x33, 0x99, 0xff), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // drawRect with a one-pixel pen covers one pixel more than the width it is given. A
        // selection at x 10, 20 wide, fills pixels 10 to 29; moved to 9 and 21 wide, the frame
        // falls on 9 and 30, just outside the area.
        painter.drawRect(FSelection.adjusted(-1, -1, 0, 0));
    }
    if (!FHint.isEmpty() && !FDragging && FSelection.isEmpty()) {
        const QRect box =
            painter.boundingRect(all, Qt::AlignHCenter | Qt::AlignTop, FHint).adjusted(-10, -6, 10, 6);
        const QRect band = box.translated(0, 24);
        painter.fillRect(band, QColor(0, 0, 0, 180));
        painter.setPen(Qt::white);
        painter.drawText(band, Qt::AlignCenter, FHint);
    }
}

void TScreenAreaOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        Finish(false);
        return;
    }
    FDragging = true;
    FStart = event->position().toPoint();
    // QSize() is an invalid size, so the selection counts as empty until the mouse moves and
    // paintEvent cuts no hole in the dimming.
    FSelection = QRect(FStart, QSize());
    update();
}

void TScreenAreaOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!FDragging)
        return;
    // A drag up or to the left gives swapped corners, which normalized() puts in order; the
    // intersection keeps the rectangle inside the overlay.
    FSelection = QRect(FStart, event->position().toPoint()).normalized() & rect();
    update();
}

void TScreenAreaOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (!FDragging || event->button() != Qt::LeftButton)
        return;
    FDragging = false;
    FSelection = QRect(FStart, event->position().toPoint()).normalized() & rect();
    Finish(FSelection.width() >= MinimumSide && FSelection.height() >= MinimumSide);
}

void TScreenAreaOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        Finish(false);
    else
        QWidget::keyPressEvent(event);
}

void TScreenAreaOverlay::Finish(bool chosen)
{
    // Ends the overlay one time only: later calls, such as from events still arriving while it
    // closes, send no second signal.
    if (FDone)
        return;
    FDone = true;
    releaseKeyboard();
    QImage area;
    if (chosen) {
        // The picture may have more pixels than the overlay (a scaled
        // screen): the rectangle is scaled to them.
        const double sx = double(FPicture.width()) / qMax(1, width());
        const double sy = double(FPicture.height()) / qMax(1, height());
        // With a picture 3840 pixels wide on an overlay of 1920, sx is 2 and a selection at x 100,
        // 50 wide, becomes x 200, 100 wide. Rounding can pass the edge by a pixel, so the result
        // is cut to the picture.
        const QRect pixels = QRect(qRound(FSelection.x() * sx), qRound(FSelection.y() * sy),
                                 qRound(FSelection.width() * sx), qRound(FSelection.height() * sy))
            & FPicture.rect();
        area = FPicture.copy(pixels);
    }
    hide();
    if (chosen && !area.isNull())
        Q_EMIT this->chosen(area);
    else
        Q_EMIT cancelled();
    close();
}
