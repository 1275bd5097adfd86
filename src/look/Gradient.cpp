#include "look/Gradient.h"

#include "look/SkinColors.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Round half to even, as the gradient and band sizes want.
int RoundEven(double value)
{
    return int(std::nearbyint(value));
}

} // namespace

void FillGradient(
    QPainter &painter, int left, int first, int right, int last, const QColor &c1, const QColor &c2)
{
    if (last < first)
        return;
    const int n = last - first + 1;
    const double stepR = double(c2.red() - c1.red()) / n;
    const double stepG = double(c2.green() - c1.green()) / n;
    const double stepB = double(c2.blue() - c1.blue()) / n;
    // One solid row per step, filled rather than stroked: the raster engine
    // fills a rectangle at memory speed, while a line goes through its pen.
    QColor color;
    for (int y = first; y <= last; ++y) {
        const int k = y - first;
        color = QColor(std::min(255, c1.red() + RoundEven(k * stepR)),
            std::min(255, c1.green() + RoundEven(k * stepG)),
            std::min(255, c1.blue() + RoundEven(k * stepB)));
        if (right > left)
            painter.fillRect(QRect(left, y, right - left, 1), color);
    }
    // The painter is left with the last row's pen, as callers expect.
    painter.setPen(color);
}

void BuildBackground(QImage &bitmap, int width, int height)
{
    if (bitmap.width() != width || bitmap.height() != height)
        bitmap = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    if (width <= 0 || height <= 0)
        return;
    const TSkinColors &skin = CurrentSkin();
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int b1 = RoundEven(height / 14.0);
    const int b2 = b1 + RoundEven(height / 10.0);
    FillGradient(painter, 0, 0, width, b1, skin.BackTop, skin.BackMiddle);
    FillGradient(painter, 0, b1, width, b2, skin.BackMiddle, skin.BackLower);
    FillGradient(painter, 0, b2 + 1, width, height, skin.BackLower, Qt::white);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(skin.WindowBorder);
    painter.drawRect(0, 0, width - 1, height - 1);
    painter.setPen(Qt::white);
    painter.drawRect(1, 1, width - 3, height - 3);
}
