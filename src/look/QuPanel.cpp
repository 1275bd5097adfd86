#include "look/QuPanel.h"

#include "look/SkinColors.h"

#include <QPainter>

TQuPaintPanel::TQuPaintPanel(QWidget *parent)
    : QFrame(parent)
{
    connect(&Scheme(), &TColourScheme::changed, this, qOverload<>(&QWidget::update));
}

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
