#pragma once

#include "look/SkinButtonColors.h"

#include <QColor>
#include <QWidget>

#include <functional>

// A flat button that paints itself with vertical colour gradients, in three
// looks: normal, hot (pointer over it) and pressed or selected. It can be
// transparent when idle and can hand its painting to its owner. A click
// latches StatusDown, so page buttons can show the current page; command
// buttons clear it themselves. Tab reaches it, and Space or Enter clicks
// it then; while it has the keyboard's focus it shows a dotted mark.
class TQuSpeedButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)

public:
    // Sender, canvas, mouse down, mouse in, StatusDown, and the rectangle to draw in.
    using TQuSpdDrawEvent = std::function<void(TQuSpeedButton *, QPainter &, bool, bool, bool, QRect &)>;
    using TNotifyEvent = std::function<void(TQuSpeedButton *)>;

    explicit TQuSpeedButton(QWidget *parent = nullptr);

    QColor FrameColorTop() const { return FFrameColorTop; }
    void SetFrameColorTop(const QColor &c);
    QColor FrameColorBottom() const { return FFrameColorBottom; }
    void SetFrameColorBottom(const QColor &c);
    QColor SelColorTop() const { return FSelColorTop; }
    void SetSelColorTop(const QColor &c);
    QColor SelColorBottom() const { return FSelColorBottom; }
    void SetSelColorBottom(const QColor &c);
    QColor ClientColorTop() const { return FClientColorTop; }
    void SetClientColorTop(const QColor &c);
    QColor ClientColorBottom() const { return FClientColorBottom; }
    void SetClientColorBottom(const QColor &c);
    // The caption's colour when it is not pressed or disabled.
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor &c);
    // All seven colours of a scheme's buttons; each one repaints as its own setter does.
    void SetColors(const TSkinButtonColors &colors);
    // Whether the button wears the current scheme's button colours, from now
    // on and after every change of scheme. Off by default, so colours set by
    // hand stay.
    bool FollowScheme() const { return bool(FSchemeLink); }
    void SetFollowScheme(bool on);
    bool RoundCorner() const { return FRoundCorner; }
    void SetRoundCorner(bool on);
    bool Trans() const { return FTrans; }
    void SetTrans(bool on);
    bool StatusDown() const { return FStatusDown; }
    void SetStatusDown(bool down);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);

    TNotifyEvent OnClick;
    TQuSpdDrawEvent OnDraw;
    TQuSpdDrawEvent OnDrawText;

    // The click path of a mouse click, also for clicks made from code:
    // StatusDown latches (without a repaint of its own), then OnClick runs.
    void Click();

    bool MouseIn() const { return FMouseIn; }
    bool MouseDown() const { return FMouseDown; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void SetColor(QColor &field, const QColor &c);
    bool Pressed() const;
    bool Hot() const;
    QRect PaintOpaque(QPainter &p, QColor &textColor) const;
    QRect PaintTransparent(QPainter &p, QColor &textColor) const;

    QColor FFrameColorTop = Qt::black;
    QColor FFrameColorBottom = Qt::black;
    QColor FSelColorTop = Qt::black;
    QColor FSelColorBottom = Qt::black;
    QColor FClientColorTop = Qt::black;
    QColor FClientColorBottom = Qt::black;
    QColor FFontColor = Qt::black;
    bool FRoundCorner = false;
    bool FTrans = false;
    bool FStatusDown = false;
    QString FCaption;
    bool FMouseIn = false;
    bool FMouseDown = false;
    bool FDownInside = false; // the mouse button is down and the pointer inside
    QMetaObject::Connection FSchemeLink;
};
