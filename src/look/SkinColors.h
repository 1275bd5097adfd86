#pragma once

#include "look/SkinButtonColors.h"

#include <QColor>

// The four colour schemes of the program's own look. Exactly one is current;
// every painter reads it at paint time, so a change shows on the next paint.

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
