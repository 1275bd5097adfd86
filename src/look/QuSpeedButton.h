#pragma once

#include "look/SkinButtonColors.h"

#include <QAbstractButton>
#include <QColor>

// A flat button that paints itself with vertical colour gradients, in three
// looks: normal, hot (pointer over it) and pressed or selected. It can be
// transparent when idle, and a subclass can paint its face or its caption.
// It is checkable, and StatusDown is its checked state: a click latches it
// before clicked is emitted, so page buttons (in an exclusive QButtonGroup)
// show the current page, and command buttons clear it themselves. Tab
// reaches it, and Space or Enter clicks it then; while it has the keyboard's
// focus it shows a dotted mark.
class TQuSpeedButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)

public:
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
    bool StatusDown() const { return isChecked(); }
    void SetStatusDown(bool down) { setChecked(down); }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);

    // The click path of a mouse click, also for clicks made from code:
    // StatusDown latches, then clicked is emitted.
    void Click() { click(); }

    bool MouseIn() const { return FMouseIn; }
    bool MouseDown() const { return FMouseDown; }

protected:
    // Paints the whole face with the keyboard's focus mark. The default
    // paints the gradients, then the caption by DrawCaption, then the mark
    // inside the button's frames.
    virtual void DrawFace(QPainter &p);
    // Paints the caption in r, the rectangle the gradients leave.
    virtual void DrawCaption(QPainter &p, const QRect &r, const QColor &color);

    // A click always latches StatusDown, also on a button that is down.
    void nextCheckState() override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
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
    QString FCaption;
    bool FMouseIn = false;
    bool FMouseDown = false;
    QMetaObject::Connection FSchemeLink;
};
