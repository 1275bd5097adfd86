#pragma once

#include <QFrame>

class QPainter;

// A plain panel that paints its normal look and then lets its owner paint on
// it, in a slot connected to painting. The main window builds its pages,
// pane borders and separator lines from it. It repaints when another colour
// scheme is selected, since what its owner paints usually comes from the
// scheme.
class TQuPaintPanel : public QFrame
{
    Q_OBJECT

public:
    explicit TQuPaintPanel(QWidget *parent = nullptr);

Q_SIGNALS:
    // Each paint, after the panel's own look; a slot connected directly
    // paints on the canvas.
    void painting(QPainter &canvas);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Fills a panel with the scheme's pane border colour: the panes' borders and
// the separator lines of the pages.
void PaintPaneBorder(TQuPaintPanel *sender, QPainter &canvas);
// Makes the panel paint itself with PaintPaneBorder at each paint.
void ShowPaneBorder(TQuPaintPanel *panel);
