#pragma once

#include <QColor>
#include <QImage>

class QPainter;
class TQuSpeedButton;

// The four colour schemes of the program's own look. Exactly one is current;
// every painter reads it at paint time, so a change shows on the next paint.

struct TSkinButtonColors
{
    QColor ClientTop;
    QColor ClientBottom;
    QColor FrameTop;
    QColor FrameBottom;
    QColor FontColor;
    QColor SelTop;
    QColor SelBottom;
};

struct TSkinColors
{
    QColor CaptionText;
    QColor WindowBorder;
    QColor BackMiddle;
    QColor BackTop;
    QColor BackLower;
    QColor TitleGlyph;
    QColor PageFrame;
    QColor HotFrame;
    QColor ComboFrame;
    QColor ComboButtonHot;
    QColor CheckTick;
    QColor CheckHot;
    QColor CheckFrame;
    QColor RadioFrame;
    QColor RadioDot;
    QColor RadioHot;
    QColor EditFrame;
    QColor PaneBorder;
    TSkinButtonColors ButtonColors;
};

enum TSkinIndex : quint8
{
    SkinBlue = 0,
    SkinPink = 1,
    SkinOrange = 2,
    SkinGreen = 3,
};
inline constexpr int SkinCount = 4;

const TSkinColors &SkinTable(int index);
// The current scheme; Blue until another is selected.
const TSkinColors &CurrentSkin();
int CurrentSkinIndex();
// 0 to 3 makes that scheme current; any other index changes nothing.
void SelectSkin(quint8 index);

// Paints rows first to last (inclusive), each from x = left up to but not
// including x = right, running from c1 toward c2: the step per row is taken
// in floating point and each channel rounded half to even and capped at 255,
// so the last row stops one step short of c2. Leaves the pen in the last
// row's colour.
void FillGradient(
    QPainter &painter, int left, int first, int right, int last, const QColor &c1, const QColor &c2);

// Sizes the bitmap to width x height and paints the window background of
// the current scheme on it: three gradient bands and a two-line frame.
void BuildBackground(QImage &bitmap, int width, int height);

// Gives a gradient button the button colours of a scheme; each setter repaints it.
void SetButtonColors(TQuSpeedButton *button, const TSkinButtonColors &colors);
