#include "look/QuPanel.h"

#include "look/SkinColors.h"

#include <QPainter>

TQuPaintPanel::TQuPaintPanel(QWidget *parent)
    : QFrame(parent)
{ }

void TQuPaintPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (OnPaint) {
        QPainter painter(this);
        OnPaint(this, painter);
    }
}

void PaintPaneBorder(TQuPaintPanel *sender, QPainter &canvas)
{
    canvas.fillRect(sender->rect(), CurrentSkin().PaneBorder);
}
