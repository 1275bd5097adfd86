/*
 * Keeps four fixed colour tables and one process-wide scheme object that remembers which of them
 * is current. A read runs from CurrentSkin() through Scheme() and Colors() to SkinTable(), so
 * nothing is copied and the next call after a change already gives the new table. A change runs
 * through Select(), which stores the index and then emits changed().
 */
#include "look/SkinColors.h"

#include <algorithm>

namespace {

QColor Rgb(int r, int g, int b)
{
    return QColor::fromRgb(r, g, b);
}

// Rows stand in the order of TSkinIndex. Values are matched to the fields of TSkinColors by
// position, the inner braces filling ButtonColors, so a field added or moved in the struct needs
// the same change in each row.
const TSkinColors Skins[SkinCount] = {
    // Blue
    {Rgb(118, 136, 115), Rgb(112, 161, 186), Rgb(234, 243, 251), Rgb(176, 213, 245), Rgb(218, 232, 247),
        Rgb(69, 109, 144), Rgb(171, 193, 216), Rgb(64, 143, 232), Rgb(171, 193, 216), Rgb(208, 230, 248),
        Rgb(0, 162, 0), Rgb(255, 178, 49), Rgb(171, 193, 216), Rgb(171, 193, 216), Rgb(0, 162, 0),
        Rgb(255, 178, 49), Rgb(171, 193, 216), Rgb(128, 161, 186),
        {Rgb(222, 230, 245), Rgb(241, 246, 252), Rgb(154, 186, 208), Rgb(77, 132, 159), Rgb(77, 92, 108),
            Rgb(117, 146, 184), Rgb(96, 112, 134)}},
    // Pink
    {Rgb(118, 136, 115), Rgb(193, 104, 183), Rgb(253, 233, 250), Rgb(251, 170, 239), Rgb(249, 219, 243),
        Rgb(150, 57, 135), Rgb(218, 166, 209), Rgb(167, 68, 156), Rgb(252, 184, 241), Rgb(251, 170, 239),
        Rgb(0, 162, 0), Rgb(255, 178, 49), Rgb(167, 68, 156), Rgb(167, 68, 156), Rgb(0, 162, 0),
        Rgb(255, 178, 49), Rgb(252, 184, 241), Rgb(212, 142, 202),
        {Rgb(254, 238, 251), Rgb(235, 196, 228), Rgb(213, 148, 204), Rgb(167, 68, 156), Rgb(111, 73, 105),
            Rgb(187, 109, 172), Rgb(137, 92, 129)}},
    // Orange (made of red tones)
    {Rgb(118, 136, 115), Rgb(214, 72, 72), Rgb(253, 234, 234), Rgb(255, 148, 148), Rgb(255, 219, 219),
        Rgb(167, 17, 17), Rgb(234, 150, 150), Rgb(223, 55, 55), Rgb(232, 139, 139), Rgb(243, 134, 134),
        Rgb(0, 162, 0), Rgb(255, 178, 49), Rgb(234, 120, 120), Rgb(234, 120, 120), Rgb(0, 162, 0),
        Rgb(255, 178, 49), Rgb(232, 139, 139), Rgb(212, 90, 90),
        {Rgb(255, 244, 244), Rgb(255, 144, 144), Rgb(254, 177, 177), Rgb(186, 29, 29), Rgb(109, 49, 49),
            Rgb(208, 80, 80), Rgb(208, 68, 68)}},
    // Green
    {Rgb(118, 136, 115), Rgb(112, 186, 150), Rgb(232, 252, 241), Rgb(178, 245, 205), Rgb(220, 247, 228),
        Rgb(65, 143, 95), Rgb(170, 214, 187), Rgb(127, 187, 155), Rgb(147, 207, 175), Rgb(188, 246, 213),
        Rgb(0, 162, 0), Rgb(255, 178, 49), Rgb(167, 207, 156), Rgb(167, 207, 156), Rgb(0, 162, 0),
        Rgb(255, 178, 49), Rgb(147, 207, 175), Rgb(122, 190, 160),
        {Rgb(240, 253, 245), Rgb(201, 233, 209), Rgb(154, 208, 178), Rgb(77, 159, 119), Rgb(55, 123, 83),
            Rgb(116, 183, 137), Rgb(97, 136, 107)}},
};

} // namespace

const TSkinColors &SkinTable(int index)
{
    // Clamping keeps the returned reference inside the table: -1 gives Blue, 7 gives Green.
    return Skins[std::clamp(index, 0, SkinCount - 1)];
}

void TColourScheme::Select(int index)
{
    if (index < 0 || index >= SkinCount)
        return;
    // Stored before the signal, since slots read the colours through CurrentSkin().
    FIndex = index;
    Q_EMIT changed();
}

TColourScheme &Scheme()
{
    // Built on the first call, so callers need no set-up order.
    static TColourScheme scheme;
    return scheme;
}

const TSkinColors &CurrentSkin()
{
    return Scheme().Colors();
}

int CurrentSkinIndex()
{
    return Scheme().Index();
}

void SelectSkin(quint8 index)
{
    Scheme().Select(index);
}
