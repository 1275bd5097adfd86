#pragma once

#include "look/SkinButtonColors.h"

#include <QColor>
#include <QObject>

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

// Which scheme is current. Painters only read it; what must do more than
// repaint on a change (recolour a button, rebuild a background bitmap)
// follows changed(), so selecting a scheme needs no list of its users.
class TColourScheme : public QObject
{
    Q_OBJECT

public:
    const TSkinColors &Colors() const { return SkinTable(FIndex); }
    int Index() const { return FIndex; }
    // 0 to 3 makes that scheme current and emits changed(), also when it was
    // current already; any other index changes nothing and emits nothing.
    void Select(int index);

Q_SIGNALS:
    void changed();

private:
    int FIndex = SkinBlue;
};

// The one scheme of the process; Blue until another is selected.
TColourScheme &Scheme();

// The current scheme's colours and index, for painters.
const TSkinColors &CurrentSkin();
int CurrentSkinIndex();
// The same as Scheme().Select(index).
void SelectSkin(quint8 index);
