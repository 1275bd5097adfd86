#include "look/Gradient.h"

#include "look/SkinColors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Round half to even, as the gradient and band sizes want.
int RoundEven(double value)
{
    return int(std::nearbyint(value));
}

// The colour of row k of a band from c1 toward c2 over n rows.
QRgb BandColor(const QColor &c1, const QColor &c2, int n, int k)
{
    const double stepR = double(c2.red() - c1.red()) / n;
    const double stepG = double(c2.green() - c1.green()) / n;
    const double stepB = double(c2.blue() - c1.blue()) / n;
    return qRgb(std::min(255, c1.red() + RoundEven(k * stepR)),
        std::min(255, c1.green() + RoundEven(k * stepG)), std::min(255, c1.blue() + RoundEven(k * stepB)));
}

} // namespace

void FillGradient(
    QPainter &painter, int left, int first, int right, int last, const QColor &c1, const QColor &c2)
{
    if (last < first)
        return;
    const int n = last - first + 1;
    // One solid row per step, filled rather than stroked: the raster engine
    // fills a rectangle at memory speed, while a line goes through its pen.
    QColor color;
    for (int y = first; y <= last; ++y) {
        color = QColor(BandColor(c1, c2, n, y - first));
        if (right > left)
            painter.fillRect(QRect(left, y, right - left, 1), color);
    }
    // The painter is left with the last row's pen, as callers expect.
    painter.setPen(color);
}

void TBackground::Build(int width, int height)
{
    const TSkinColors &skin = CurrentSkin();
    FSize = QSize(std::max(width, 0), std::max(height, 0));
    FScheme = CurrentSkinIndex();
    FBorder = skin.WindowBorder.rgb();
    FRows.resize(FSize.height());
    // The three bands as FillGradient paints them, the second over the
    // first's last row; rows past the bottom are not kept.
    const auto band = [this](int first, int last, const QColor &c1, const QColor &c2) {
        for (int y = std::max(first, 0); y <= std::min(last, int(FRows.size()) - 1); ++y)
            FRows[y] = BandColor(c1, c2, last - first + 1, y - first);
    };
    const int b1 = RoundEven(FSize.height() / 14.0);
    const int b2 = b1 + RoundEven(FSize.height() / 10.0);
    band(0, b1, skin.BackTop, skin.BackMiddle);
    band(b1, b2, skin.BackMiddle, skin.BackLower);
    band(b2 + 1, FSize.height(), skin.BackLower, Qt::white);
}

QRgb TBackground::Pixel(int x, int y) const
{
    const int right = FSize.width() - 1;
    const int bottom = FSize.height() - 1;
    if (x == 0 || y == 0 || x == right || y == bottom)
        return FBorder;
    if (x == 1 || y == 1 || x == right - 1 || y == bottom - 1)
        return qRgb(255, 255, 255);
    return FRows.value(y);
}

void TBackground::Paint(QPainter &painter, int x, int y) const
{
    if (FSize.isEmpty())
        return;
    // Only the rows and columns that fall on the device are filled.
    const QPaintDevice *device = painter.device();
    const int deviceWidth = device ? device->width() : x + FSize.width();
    const int deviceHeight = device ? device->height() : y + FSize.height();
    const int left = std::max(x, 0);
    const int right = std::min(x + FSize.width(), deviceWidth);
    const int top = std::max(y, 0);
    const int bottom = std::min(y + FSize.height(), deviceHeight);
    if (left >= right || top >= bottom)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A run of rows of one colour is one rectangle.
    for (int row = top; row < bottom;) {
        const QRgb color = FRows[row - y];
        int end = row + 1;
        while (end < bottom && FRows[end - y] == color)
            ++end;
        painter.fillRect(QRect(left, row, right - left, end - row), QColor(color));
        row = end;
    }
    // The frame's lines as rectangles a pixel wide, which fall on the same
    // pixels wherever the device cuts the background off.
    const auto frame = [&painter](const QRect &r, const QColor &color) {
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), color);
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), color);
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), color);
        painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), color);
    };
    frame(QRect(QPoint(x, y), FSize), QColor(FBorder));
    frame(QRect(QPoint(x, y), FSize).adjusted(1, 1, -1, -1), Qt::white);
    painter.restore();
}
