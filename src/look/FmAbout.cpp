/*
 * Builds a frameless dialog of fixed size and handles its painting and keys. The constructor
 * places the labels and the button by hand, ties the background to scheme changes and composes a
 * first title. The background is kept between paints and built again when the size differs or the
 * scheme changes.
 */
#include "look/FmAbout.h"

#include "look/Gradient.h"
#include "look/QuSpeedButton.h"
#include "look/SkinColors.h"
#include "look/WindowChrome.h"
#include "util/Product.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

TFmAbout::TFmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , FAboutWord(u"About"_s)
{
    setFixedSize(319, 164);
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);

    lblAbout = new QLabel(this);
    QFont titleFont = font;
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    lblAbout->setFont(titleFont);
    QPalette titlePalette = lblAbout->palette();
    titlePalette.setColor(QPalette::WindowText, QColor(61, 61, 61));
    lblAbout->setPalette(titlePalette);
    lblAbout->move(16, 6);

    lblThanks = new QLabel(this);
    lblThanks->move(16, 88);

    btnOk = new TQuSpeedButton(this);
    btnOk->setGeometry(255, 31, 54, 20);
    btnOk->SetCaption(u"OK"_s);
    connect(btnOk, &QAbstractButton::clicked, this, &TFmAbout::btnOkClick);
    btnOk->SetFollowScheme(true);
    connect(&Scheme(), &TColourScheme::changed, this, &TFmAbout::RebuildBackground);

    // The box moves by any button on its surface and its labels.
    auto *chrome = new TWindowChrome(this);
    chrome->SetResizable(false);
    for (QLabel *label : {lblAbout, lblThanks})
        chrome->AddSurface(label);
    ComposeTitle();
}

void TFmAbout::SetAboutWord(const QString &word)
{
    // Only stores the word; the title shows it after the next ComposeTitle().
    FAboutWord = word;
}

void TFmAbout::ComposeTitle()
{
    lblAbout->setText(FAboutWord + u' ' + ProductName + u' ' + ProductVersion);
    // No layout manages the labels, so each must be resized after its text changes or a longer
    // text would be cut off.
    lblAbout->adjustSize();
}

void TFmAbout::SetCredit(const QString &credit)
{
    // The credit's CR breaks the line, as it did on the platform's labels.
    QString text = credit;
    text.replace(QChar(13), QChar(10));
    lblThanks->setText(text);
    lblThanks->adjustSize();
}

void TFmAbout::RebuildBackground()
{
    // Builds even at an unchanged size, since the size test in paintEvent cannot notice new
    // colours.
    FBackground.Build(width(), height());
    update();
}

void TFmAbout::paintEvent(QPaintEvent *)
{
    // A fresh background has an invalid size, so the first paint builds it.
    if (FBackground.Size() != size())
        FBackground.Build(width(), height());
    QPainter painter(this);
    FBackground.Paint(painter, 0, 0);
}

void TFmAbout::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        btnOk->Click();
        return;
    }
    // Esc closes the box only without Shift, Ctrl, Alt or Meta; the keypad flag is ignored.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        reject();
        return;
    }
    // Nothing else does anything.
    event->accept();
}

void TFmAbout::btnOkClick()
{
    // accept() hides the dialog rather than destroying it, so the button's down state is cleared
    // first and not carried into a later showing.
    btnOk->SetStatusDown(false);
    accept();
}
