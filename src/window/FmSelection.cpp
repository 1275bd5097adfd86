/*
 * Builds and runs a small frameless popup that moves between three states: progress, a finished
 * translation, and a plain sentence. Each state method sets the text pane, the bar and the buttons
 * together, and keeps FTranslation filled only while there is a translation to act on. The buttons
 * do no work here; their clicks are passed on as signals for the owner, who reads Translation().
 * Placement is a separate static calculation that ShowAt feeds with the pointer's screen.
 */
#include "window/FmSelection.h"

#include "look/QuSpeedButton.h"
#include "look/SkinColors.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The gap between the pointer and the window.
constexpr int PointerGap = 16;
constexpr int PopupWidth = 340;
constexpr int PopupHeight = 190;

} // namespace

TFmSelection::TFmSelection(QWidget *parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
{
    setObjectName(u"FmSelection"_s);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::ClickFocus);
    resize(PopupWidth, PopupHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(5);
    lblSelPair = new QLabel(this);
    lblSelPair->setObjectName(u"lblSelPair"_s);
    QFont bold = lblSelPair->font();
    bold.setBold(true);
    lblSelPair->setFont(bold);
    layout->addWidget(lblSelPair);
    txtSelTrans = new QTextBrowser(this);
    txtSelTrans->setObjectName(u"txtSelTrans"_s);
    // A clicked link must not make the browser load it in place of the text.
    txtSelTrans->setOpenLinks(false);
    txtSelTrans->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(txtSelTrans, 1);
    prgSel = new QProgressBar(this);
    prgSel->setObjectName(u"prgSel"_s);
    prgSel->setTextVisible(false);
    prgSel->setFixedHeight(6);
    layout->addWidget(prgSel);
    lblSelNote = new QLabel(this);
    lblSelNote->setObjectName(u"lblSelNote"_s);
    lblSelNote->setWordWrap(true);
    lblSelNote->hide();
    layout->addWidget(lblSelNote);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    const auto button = [this, buttons](const QString &name, const QString &caption) {
        auto *b = new TQuSpeedButton(this);
        b->setObjectName(name);
        b->SetFollowScheme(true);
        b->SetCaption(caption);
        b->setFixedHeight(24);
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b, 1);
        return b;
    };
    btnSelCopy = button(u"btnSelCopy"_s, u"Copy"_s);
    btnSelReplace = button(u"btnSelReplace"_s, u"Replace"_s);
    btnSelOpen = button(u"btnSelOpen"_s, u"Open in Quillory"_s);
    layout->addLayout(buttons);
    connect(btnSelCopy, &QAbstractButton::clicked, this, &TFmSelection::copyClicked);
    connect(btnSelReplace, &QAbstractButton::clicked, this, &TFmSelection::replaceClicked);
    connect(btnSelOpen, &QAbstractButton::clicked, this, &TFmSelection::openClicked);
    connect(&Scheme(), &TColourScheme::changed, this, qOverload<>(&QWidget::update));
}

void TFmSelection::SetCaptions(
    const QString &copy, const QString &replace, const QString &open, const QString &waiting)
{
    btnSelCopy->SetCaption(copy);
    btnSelReplace->SetCaption(replace);
    btnSelOpen->SetCaption(open);
    // Used from the next ShowProgress on; a waiting text already in the pane stays as it is.
    FWaitingText = waiting;
}

// On a screen of 1920 by 1080 at the origin, a 340 by 190 window for pointer (1800, 1000) would
// start at (1816, 1016) and end past both edges. It is flipped to end at (1784, 984), so it starts
// at (1445, 795).
QRect TFmSelection::PopupBounds(QPoint pointer, QSize size, const QRect &screen)
{
    QRect bounds(pointer + QPoint(PointerGap, PointerGap), size);
    if (bounds.right() > screen.right())
        bounds.moveRight(pointer.x() - PointerGap);
    if (bounds.bottom() > screen.bottom())
        bounds.moveBottom(pointer.y() - PointerGap);
    // A screen smaller than the window, or a pointer too near both ends.
    bounds.moveLeft(
        std::clamp(bounds.left(), screen.left(), std::max(screen.left(), screen.right() - size.width() + 1)));
    bounds.moveTop(
        std::clamp(bounds.top(), screen.top(), std::max(screen.top(), screen.bottom() - size.height() + 1)));
    return bounds;
}

void TFmSelection::ShowAt(QPoint pointer)
{
    const QScreen *screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(pointer, size());
    setGeometry(PopupBounds(pointer, QSize(PopupWidth, PopupHeight), area));
    show();
    raise();
}

void TFmSelection::ShowPair(const QString &pair)
{
    lblSelPair->setText(pair);
}

void TFmSelection::ShowProgress(int done, int total)
{
    FTranslation.clear();
    txtSelTrans->setPlainText(FWaitingText);
    // A range of 0 to 0 would turn the bar into a busy indicator, so a total of 0 becomes 1.
    prgSel->setRange(0, std::max(total, 1));
    prgSel->setValue(done);
    prgSel->show();
    btnSelCopy->setEnabled(false);
    btnSelReplace->setEnabled(false);
    btnSelOpen->setEnabled(false);
    // A note belongs to the previous translation, so a new run drops it. ShowTranslation and
    // ShowSentence leave the note alone.
    ShowNote({});
}

void TFmSelection::ShowTranslation(const QString &text)
{
    FTranslation = text;
    txtSelTrans->setPlainText(text);
    prgSel->hide();
    btnSelCopy->setEnabled(true);
    btnSelReplace->setEnabled(true);
    btnSelOpen->setEnabled(true);
}

void TFmSelection::ShowSentence(const QString &text)
{
    // Cleared so that Translation() cannot return an earlier result while the pane shows a
    // message.
    FTranslation.clear();
    txtSelTrans->setPlainText(text);
    prgSel->hide();
    btnSelCopy->setEnabled(false);
    btnSelReplace->setEnabled(false);
    btnSelOpen->setEnabled(false);
}

void TFmSelection::ShowNote(const QString &text)
{
    lblSelNote->setText(text);
    lblSelNote->setVisible(!text.isEmpty());
}

void TFmSelection::paintEvent(QPaintEvent *)
{
    const TSkinColors &skin = CurrentSkin();
    QPainter p(this);
    QLinearGradient back(0, 0, 0, height());
    back.setColorAt(0, skin.BackTop);
    back.setColorAt(0.5, skin.BackMiddle);
    back.setColorAt(1, skin.BackLower);
    p.fillRect(rect(), back);
    p.setPen(skin.WindowBorder);
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size, so
    // it is shrunk to keep them visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TFmSelection::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Emitting here rather than in the key handler means that Escape and a hide() from outside both
// report closed().
void TFmSelection::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Q_EMIT closed();
}
