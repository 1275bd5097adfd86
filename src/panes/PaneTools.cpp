/*
 * Supplies the pictures of the pane commands and works out which commands are enabled. Making an
 * icon starts one background drawing of all pictures; an icon that is painted waits for that
 * drawing if need be, then keeps its own pixmap for each ink. The enabled states are computed
 * afresh from the pane on each call, the menu's being the tool buttons' with two entries changed.
 */
#include "panes/PaneTools.h"

#include "panes/DocumentPane.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <future>

namespace {

// Runs on the drawing thread, so it paints on a QImage; a QPixmap belongs to the GUI thread.
QImage DrawGlyph(TPaneCommand command, const QColor &ink)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, 1.3);
    p.setPen(pen);
    const QColor paper(255, 255, 255);
    switch (command) {
    case TPaneCommand::Clear: // a sheet with a cross
        p.setBrush(paper);
        p.drawRect(QRectF(2.5, 1.5, 9, 12));
        p.drawLine(QPointF(8, 9), QPointF(14, 15));
        p.drawLine(QPointF(14, 9), QPointF(8, 15));
        break;
    case TPaneCommand::Open: // a folder
        p.setBrush(QColor(240, 210, 120));
        p.drawPolygon(QPolygonF({{1.5, 4.5}, {6, 4.5}, {7.5, 6}, {14.5, 6}, {14.5, 13.5}, {1.5, 13.5}}));
        break;
    case TPaneCommand::Save: // a disk
        p.setBrush(QColor(120, 150, 200));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(paper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
        break;
    case TPaneCommand::Copy: // two sheets
        p.setBrush(paper);
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
        break;
    case TPaneCommand::Cut: // scissors
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 10, 4, 4));
        p.drawEllipse(QRectF(10, 10, 4, 4));
        p.drawLine(QPointF(5.5, 10.5), QPointF(11, 1.5));
        p.drawLine(QPointF(10.5, 10.5), QPointF(5, 1.5));
        break;
    case TPaneCommand::Paste: // a clipboard with a sheet
        p.setBrush(QColor(200, 160, 100));
        p.drawRect(QRectF(1.5, 2.5, 10, 12));
        p.setBrush(paper);
        p.drawRect(QRectF(6.5, 6.5, 8, 8));
        break;
    case TPaneCommand::Undo:
    case TPaneCommand::Redo: { // a curved arrow
        QPainterPath path;
        path.moveTo(3, 7);
        path.cubicTo(6, 2, 14, 3, 13, 11);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({{1, 4}, {6, 9}, {1, 10}}));
        // Redo is the Undo arrow flipped left to right: the edge of its head at x = 1 lands at x =
        // 15 of 16. The painter is ended first so that the image is complete and no longer painted
        // on when it is copied.
        if (command == TPaneCommand::Redo) {
            p.end();
            return image.mirrored(true, false);
        }
        break;
    }
    case TPaneCommand::Print: // a printer
        p.setBrush(paper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(170, 170, 170));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(paper);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        break;
    case TPaneCommand::Speak: // a loudspeaker with its sound
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({{1.5, 5.5}, {4.5, 5.5}, {8.5, 2}, {8.5, 14}, {4.5, 10.5}, {1.5, 10.5}}));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: a
        // start of -60 and a sweep of 120 degrees end at +60, so both arcs bulge to the right,
        // away from the horn.
        p.drawArc(QRectF(7, 5, 5, 6), -60 * 16, 120 * 16);
        p.drawArc(QRectF(7, 2.5, 8, 11), -60 * 16, 120 * 16);
        break;
    case TPaneCommand::StopSpeaking: // a square
        p.setBrush(ink);
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        break;
    // Has no picture: the image stays transparent, and the drawing loop stops before this command.
    case TPaneCommand::SelectAll:
        break;
    }
    return image;
}

// Counts the commands before SelectAll, 11 of them, which makes 22 pictures. This holds only while
// the enum starts at 0 and SelectAll stays last; a command added after it would get no picture.
constexpr int GlyphCommands = int(TPaneCommand::SelectAll);
using TGlyphImages = std::array<QImage, 2 * GlyphCommands>;

// The two inks of a command lie side by side, normal first: Paste, command 5, has 10 and 11.
// SelectAll would give 22, past the end of the array, so it must not be asked for.
int GlyphIndex(TPaneCommand command, bool disabled)
{
    return 2 * int(command) + int(disabled);
}

// Every command's picture in both inks, drawn on a thread of their own from
// the moment the first tool button is made, while the window is still being
// built; its first paint finds them ready.
const std::shared_future<TGlyphImages> &GlyphDrawing()
{
    // The static is initialised once, so later calls get the same future. A shared future can be
    // read by every engine, again and again, without giving up its pictures.
    static const std::shared_future<TGlyphImages> images = std::async(std::launch::async, [] {
        TGlyphImages drawn;
        for (int i = 0; i < GlyphCommands; ++i) {
            const auto command = TPaneCommand(i);
            drawn[GlyphIndex(command, false)] = DrawGlyph(command, QColor(50, 70, 100));
            drawn[GlyphIndex(command, true)] = DrawGlyph(command, QColor(170, 170, 170));
        }
        return drawn;
    }).share();
    return images;
}

} // namespace

namespace {

// A command's picture in the ink of the button's state, from the pictures
// drawn once for all buttons.
class TGlyphEngine final : public QIconEngine
{
public:
    explicit TGlyphEngine(TPaneCommand command)
        : FCommand(command)
    {
        GlyphDrawing(); // starts the drawing, if it has not started
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The pixmap is always 16 x 16, so another size of rect stretches it.
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    // Blocks until the whole set is drawn if it is asked for early. The conversion to a pixmap
    // happens here, on the caller's thread, once per ink; every mode but Disabled uses the normal
    // ink.
    QPixmap pixmap(const QSize &, QIcon::Mode mode, QIcon::State) override
    {
        const bool disabled = mode == QIcon::Disabled;
        QPixmap &glyph = disabled ? FDisabled : FNormal;
        if (glyph.isNull())
            glyph = QPixmap::fromImage(GlyphDrawing().get()[GlyphIndex(FCommand, disabled)]);
        return glyph;
    }

    QSize actualSize(const QSize &, QIcon::Mode, QIcon::State) override { return QSize(16, 16); }
    // The copy starts with no pixmaps and fetches them again from the shared pictures.
    QIconEngine *clone() const override { return new TGlyphEngine(FCommand); }

private:
    TPaneCommand FCommand;
    QPixmap FNormal;
    QPixmap FDisabled;
};

} // namespace

QIcon PaneCommandGlyph(TPaneCommand command)
{
    // The icon takes ownership of the engine.
    return QIcon(new TGlyphEngine(command));
}

// SelectAll and StopSpeaking are not set here and so stay disabled.
TPaneCommandState PaneToolState(const TQuWebBrowser &pane)
{
    using C = TPaneCommand;
    const bool text = pane.HasText();
    TPaneCommandState s;
    s.Set(C::Clear, text);
    s.Set(C::Open, true);
    s.Set(C::Save, text);
    s.Set(C::Copy, pane.CanCopy());
    s.Set(C::Cut, pane.CanCopy());
    s.Set(C::Paste, pane.CanPaste());
    s.Set(C::Undo, pane.CanUndo());
    s.Set(C::Redo, pane.CanRedo());
    s.Set(C::Print, text);
    s.Set(C::Speak, text);
    return s;
}

TPaneCommandState PaneMenuState(const TQuWebBrowser &pane)
{
    TPaneCommandState s = PaneToolState(pane);
    s.Set(TPaneCommand::Cut, pane.CanCut());
    // Clear already holds whether the pane has text, so the pane is not asked again.
    s.Set(TPaneCommand::SelectAll, s.Enabled(TPaneCommand::Clear));
    return s;
}
