#pragma once

#include <QColor>
#include <QList>
#include <QSize>

class QPainter;

// Paints rows first to last (inclusive), each from x = left up to but not
// including x = right, running from c1 toward c2: the step per row is taken
// in floating point and each channel rounded half to even and capped at 255,
// so the last row stops one step short of c2. Leaves the pen in the last
// row's colour.
void FillGradient(
    QPainter &painter, int left, int first, int right, int last, const QColor &c1, const QColor &c2);

// The window background of the current scheme at one size: three gradient
// bands and a two-line frame. It keeps a colour a row rather than a picture
// of the whole window, so that a large window costs no large bitmap, and
// paints only the part its painter's device shows.
class TBackground
{
public:
    // Takes the colours of the current scheme for width x height.
    void Build(int width, int height);
    QSize Size() const { return FSize; }
    // The scheme it was built in; -1 before the first Build.
    int Scheme() const { return FScheme; }
    // The colour of the background at (x, y), as painted (for a background
    // of at least 4 x 4 pixels).
    QRgb Pixel(int x, int y) const;
    // Paints the background with its top left corner at (x, y) of the
    // painter's device, as drawing its picture there would.
    void Paint(QPainter &painter, int x, int y) const;

private:
    QSize FSize;
    int FScheme = -1;
    QList<QRgb> FRows;
    QRgb FBorder = 0;
};
