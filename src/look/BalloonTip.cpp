/*
 * Shows a message in a top-level window that a mask cuts to a rounded box with a triangular tail.
 * ShowBalloonTip makes a TMyTipInfo, whose constructor works out the shape in window coordinates,
 * masks the window and shows it; the window then calls back into Paint for each repaint and into
 * Closed when it closes. The two objects point at each other, so whichever goes first cuts the
 * link: Closed clears FWindow, and the destructor calls Detach before it closes the window.
 */
#include "look/BalloonTip.h"

#include "look/SkinColors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <cmath>

// The balloon's window: frameless, shaped, closing on a click or when it
// loses activation.
class TBalloonWindow : public QWidget
{
public:
    explicit TBalloonWindow(TMyTipInfo *info)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
        , FInfo(info)
    {
        setAttribute(Qt::WA_DeleteOnClose);
    }

    void Detach() { FInfo = nullptr; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (FInfo)
            FInfo->Paint(painter);
    }
    void mousePressEvent(QMouseEvent *) override { close(); }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            close();
        else
            QWidget::keyPressEvent(event);
    }
    void changeEvent(QEvent *event) override
    {
        // Activation changes also arrive when the window gains activation, so it closes only if it
        // had been active before; otherwise it could vanish while still being shown.
        if (event->type() == QEvent::ActivationChange && FWasActive && !isActiveWindow())
            close();
        FWasActive = FWasActive || isActiveWindow();
        QWidget::changeEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (FInfo)
            FInfo->Closed();
        // With the link cut, a late paint draws nothing and a second close event cannot call
        // Closed again.
        FInfo = nullptr;
        QWidget::closeEvent(event);
    }

private:
    TMyTipInfo *FInfo;
    bool FWasActive = false;
};

namespace {

int RoundEven(double value)
{
    return int(std::nearbyint(value));
}

constexpr int BalloonHeight = 100;
constexpr int MinBalloonWidth = 200;
constexpr int TextLeft = 10;

} // namespace

QRegion RoundRectRegion(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    // Row by row: each row of a corner is cut where the corner's ellipse is.
    QRegion region;
    const int w = right - left;
    const int h = bottom - top;
    if (w <= 0 || h <= 0)
        return region;
    const double a = std::min(ellipseWidth, w) / 2.0;
    const double b = std::min(ellipseHeight, h) / 2.0;
    for (int row = 0; row < h; ++row) {
        double inset = 0;
        const double yc = row + 0.5;
        double dy = 0;
        if (yc < b)
            dy = b - yc;
        else if (yc > h - b)
            dy = yc - (h - b);
        // For a 10 x 10 ellipse a and b are 5: row 0 has dy 4.5 and inset 2.82, so 3 pixels go
        // from each side; rows 1 and 2 lose 1 and row 3 none.
        if (dy > 0 && b > 0)
            inset = a - a * std::sqrt(std::max(0.0, 1.0 - (dy * dy) / (b * b)));
        const int cut = int(std::round(inset));
        if (w - 2 * cut > 0)
            region += QRect(left + cut, top + row, w - 2 * cut, 1);
    }
    return region;
}

TMyTipInfo::TMyTipInfo(const QString &text, QPoint point, const QFont &font)
    : FText(text)
    , FBorder(CurrentSkin().WindowBorder)
{
    FWindow = new TBalloonWindow(this);
    FWindow->setFont(font);
    FWindow->setAccessibleName(text);
    QPalette palette = FWindow->palette();
    // The whole window is filled with the border colour before Paint runs; what Paint leaves
    // uncovered is the visible outline.
    palette.setColor(QPalette::Window, FBorder);
    FWindow->setPalette(palette);
    FWindow->setAutoFillBackground(true);

    const int w = std::max(MinBalloonWidth, FWindow->fontMetrics().horizontalAdvance(text) + 20);
    const int h = BalloonHeight;
    const int x = RoundEven(0.7 * w);
    // Puts the tail's tip on point: with w = 200, x is 140 and the window starts 140 left of and
    // 100 above it.
    FWindow->setGeometry(point.x() - x, point.y() - h, w, h);

    FTail[0] = QPoint(x, h - 41);
    FTail[1] = QPoint(x, h);
    FTail[2] = QPoint(x - 30, h - 41);
    FBody = RoundRectRegion(0, 0, w, h - 40, 10, 10);
    FInner = RoundRectRegion(1, 1, w - 1, h - 41, 9, 9);
    FTailRegion = QRegion(QPolygon({FTail[0], FTail[1], FTail[2]}), Qt::OddEvenFill);
    // The tail starts at row h - 41, the body's last row, so the two regions overlap and the mask
    // has no gap.
    FWindow->setMask(FBody.united(FTailRegion));

    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

TMyTipInfo::~TMyTipInfo()
{
    if (FWindow) {
        FWindow->Detach();
        FWindow->close();
    }
}

QWidget *TMyTipInfo::Window() const
{
    return FWindow;
}

void TMyTipInfo::Close()
{
    if (FWindow)
        FWindow->close();
}

void TMyTipInfo::Paint(QPainter &painter)
{
    const QColor hint = QApplication::palette().color(QPalette::ToolTipBase);
    painter.setClipRegion(FInner);
    painter.fillRect(FWindow->rect(), hint);
    painter.setClipping(false);

    // The inside of the tail, row by row, which also opens the body's
    // bottom border where the tail joins it.
    painter.setPen(hint);
    const QPoint p0 = FTail[0], p1 = FTail[1], p2 = FTail[2];
    for (int y = p0.y(); y <= p1.y(); ++y) {
        const int d = (y - p0.y()) * (p0.x() - p2.x()) / (p1.y() - p0.y());
        // Two columns along the slant and one at the right keep the border colour. With w = 200,
        // row 59 is filled from 112 to 138, and row 79, where d is 14, from 126 to 138.
        const int from = p2.x() + 2 + d;
        const int to = p1.x() - 1; // not included
        if (to > from)
            painter.drawLine(from, y, to - 1, y);
    }

    painter.setPen(QApplication::palette().color(QPalette::ToolTipText));
    const QFontMetrics metrics = painter.fontMetrics();
    const int top = (p0.y() - metrics.height()) / 2;
    painter.drawText(QPoint(TextLeft, top + metrics.ascent()), FText);
}

void TMyTipInfo::Closed()
{
    FText.clear();
    FBody = FInner = FTailRegion = QRegion();
    FWindow = nullptr;
    // Deletion is deferred because this runs inside the window's close event. FWindow is already
    // null, so until then Close() and the destructor leave the window alone.
    deleteLater();
}

TMyTipInfo *ShowBalloonTip(const QString &text, QPoint point, const QFont &font)
{
    return new TMyTipInfo(text, point, font);
}
