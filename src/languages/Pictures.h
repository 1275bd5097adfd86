#pragma once

#include <QStringView>

// The program's pictures (flags, the swap picture, the icon), decoded when the
// program was built and kept in its resources as raw images, so that showing
// one needs no image decoder. A picture is named by the resource path of the
// file it was made from (":/flags/DE.png").
struct TPicture
{
    int Width = 0;
    int Height = 0;
    // Width * Height premultiplied ARGB32 pixels, row by row.
    const uchar *Pixels = nullptr;
};

// The picture of that name, or null when there is none.
const TPicture *FindPicture(QStringView name);
