#pragma once

#include <QFont>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>

class TBalloonWindow;

// One balloon on the screen: a message in a speech-balloon window whose tail
// points at a spot. It stays until it is clicked or loses activation, then
// frees itself and all it holds.
class TMyTipInfo : public QObject
{
    Q_OBJECT

public:
    TMyTipInfo(const QString &text, QPoint point, const QFont &font);
    ~TMyTipInfo() override;

    // The balloon's window; null once it has closed, while the balloon
    // itself waits to be freed.
    QWidget *Window() const;
    // Closes the balloon if it is still up.
    void Close();
    QString Text() const { return FText; }
    // P0, P1 (the tip) and P2, in the window's coordinates.
    QPoint TailPoint(int index) const { return FTail[index]; }

private:
    friend class TBalloonWindow;
    void Paint(QPainter &painter);
    void Closed();

    QString FText;
    QPointer<TBalloonWindow> FWindow;
    QRegion FBody;
    QRegion FInner;
    QRegion FTailRegion;
    QPoint FTail[3];
    QColor FBorder;
};

// Shows text in a balloon whose tail's tip is at point (screen coordinates)
// and returns at once. The font is that of the main window.
TMyTipInfo *ShowBalloonTip(const QString &text, QPoint point, const QFont &font = QFont());

// A rectangle with rounded corners as the platform's region primitive makes
// it: columns left to right - 1, rows top to bottom - 1, corners cut by an
// ellipse of ellipseWidth x ellipseHeight.
QRegion RoundRectRegion(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
