#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QColor;
class QPainter;
class QRect;
class TBackground;
class QWidget;

// Repaints a standard control in the colours of the current scheme without
// changing how it behaves: the control paints itself first, then the frame,
// arrow square, box, tick, circle or dot of its kind is painted over it. One
// object serves one control; controls of other kinds pass through untouched.
// A change of colour scheme shows at once. Stands in for taking over the
// control's window procedure.
class TSkinedObj : public QObject
{
    Q_OBJECT

public:
    enum class TKind
    {
        None,
        RichEdit,
        Memo,
        Edit,
        ComboBox,
        CheckBox,
        RadioButton,
    };

    // background: the owning window's background, which must outlive
    // this object; form: the window whose client coordinates it is painted in.
    TSkinedObj(const TBackground *background, QWidget *form, QWidget *control);
    ~TSkinedObj() override;

    static TKind KindOf(const QWidget *control);
    TKind Kind() const { return FKind; }
    QWidget *Control() const { return FControl; }
    bool MouseIn() const { return FMouseIn; }

    // The control's position in the form's client coordinates.
    void ControlOffset(int &x, int &y) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Repaint();
    void PaintOver(QPainter &p);
    void PaintBackdrop(QPainter &p);
    void MemoProc(QPainter &p);
    void ComboBoxProc(QPainter &p);
    void EditProc(QPainter &p);
    void RichEditProc();
    void CheckBoxProc(QPainter &p);
    void RadioButtonProc(QPainter &p);

    const TBackground *FBackground;
    QPointer<QWidget> FForm;
    QPointer<QWidget> FControl;
    TKind FKind;
    bool FMouseIn = false;
};

// Three strokes of a tick, three pixels thick, in the painter's pen.
void DrawTick(QPainter &painter, int x, int y);

// Whether the control has the focus and the keyboard moved it there (or has
// been used since): only then is its focus mark shown, so a click shows
// none.
bool HasKeyboardFocus(const QWidget *control);
// The focus mark: a dotted outline of rect, every other pixel, in color.
void DrawFocusMark(QPainter &painter, const QRect &rect, const QColor &color);

// Draws a line as the platform's line primitive does: every pixel from
// `from` up to but not including `to`.
void DrawLineExcludingEnd(QPainter &painter, QPoint from, QPoint to);

// Attaches a skin object to the form's control and all its descendants but
// those in `except` (and their descendants); DetachSkins frees them last
// first, which gives the controls their own look back.
void AttachSkins(QList<TSkinedObj *> &list, const TBackground *background, QWidget *form,
    const QList<QWidget *> &except = {});
// The same for a part of the form made later: root and its descendants.
void AttachSkinsBelow(QList<TSkinedObj *> &list, const TBackground *background, QWidget *form, QWidget *root);
void DetachSkins(QList<TSkinedObj *> &list);
