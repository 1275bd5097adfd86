/*
 * Lets others paint over a panel's own look through a signal, and fills panels with the pane
 * border colour that way, read anew at each paint.
 */
#include "look/QuPanel.h"

#include "look/SkinColors.h"

#include <QMetaMethod>
#include <QPainter>

TQuPaintPanel::TQuPaintPanel(QWidget *parent)
    : QFrame(parent)
{
    connect(&Scheme(), &TColourScheme::changed, this, qOverload<>(&QWidget::update));
}

void TQuPaintPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (isSignalConnected(QMetaMethod::fromSignal(&TQuPaintPanel::painting))) {
        QPainter painter(this);
        Q_EMIT painting(painter);
    }
}

void PaintPaneBorder(TQuPaintPanel *sender, QPainter &canvas)
{
    canvas.fillRect(sender->rect(), CurrentSkin().PaneBorder);
}

void ShowPaneBorder(TQuPaintPanel *panel)
{
    // The panel is also the connection's context, so the captured pointer cannot outlive it.
    QObject::connect(panel, &TQuPaintPanel::painting, panel,
        [panel](QPainter &canvas) { PaintPaneBorder(panel, canvas); });
}
