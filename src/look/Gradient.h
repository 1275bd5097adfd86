#pragma once

class QColor;
class QImage;
class QPainter;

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
