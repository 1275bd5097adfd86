#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

// A window over the whole screen that shows a still picture of it, dimmed,
// on which the user drags a rectangle around the text to read. Esc, or a
// click without a drag, cancels.
class TScreenAreaOverlay : public QWidget
{
    Q_OBJECT

public:
    // picture: the screen as it was; place: where it lies on the desktop.
    TScreenAreaOverlay(const QImage &picture, const QRect &place, QWidget *parent = nullptr);

    void SetHint(const QString &hint);
    // Covers the screen and takes the keyboard.
    void ShowOver();
    // The rectangle dragged so far, in the overlay's coordinates.
    QRect Selection() const { return FSelection; }

Q_SIGNALS:
    // The area chosen: the part of the picture under the rectangle.
    void chosen(const QImage &area);
    void cancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Finish(bool chosen);

    QImage FPicture;
    QRect FPlace;
    QString FHint;
    QPoint FStart;
    QRect FSelection;
    bool FDragging = false;
    bool FDone = false;
};
