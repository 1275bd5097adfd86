#pragma once

#include <QFrame>

#include <functional>

// A plain panel that paints its normal look and then lets its owner paint on
// it through OnPaint. The main window builds its pages, pane borders and
// separator lines from it. It repaints when another colour scheme is
// selected, since what its owner paints usually comes from the scheme.
class TQuPaintPanel : public QFrame
{
    Q_OBJECT

public:
    using TPaintEvent = std::function<void(TQuPaintPanel *, QPainter &)>;

    explicit TQuPaintPanel(QWidget *parent = nullptr);

    TPaintEvent OnPaint;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Fills a panel with the scheme's pane border colour: the panes' borders and
// the separator lines of the pages.
void PaintPaneBorder(TQuPaintPanel *sender, QPainter &canvas);
