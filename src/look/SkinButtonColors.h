#pragma once

#include <QColor>

// The colours that make a gradient button fit a colour scheme.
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
