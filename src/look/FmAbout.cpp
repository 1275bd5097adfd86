#include "look/FmAbout.h"

#include "look/Gradient.h"
#include "look/QuSpeedButton.h"
#include "look/SkinColors.h"
#include "options/Settings.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QWindow>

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
    btnOk->OnClick = [this](TQuSpeedButton *) { btnOkClick(); };
    btnOk->SetFollowScheme(true);
    connect(&Scheme(), &TColourScheme::changed, this, &TFmAbout::RebuildBackground);

    for (QLabel *label : {lblAbout, lblThanks})
        label->installEventFilter(this);
    ComposeTitle();
}

void TFmAbout::SetAboutWord(const QString &word)
{
    FAboutWord = word;
}

void TFmAbout::ComposeTitle()
{
    lblAbout->setText(FAboutWord + u' ' + ProductName + u' ' + ProductVersion);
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
    FBackground = QImage();
    BuildBackground(FBackground, width(), height());
    update();
}

void TFmAbout::paintEvent(QPaintEvent *)
{
    if (FBackground.size() != size())
        BuildBackground(FBackground, width(), height());
    QPainter(this).drawImage(0, 0, FBackground);
}

void TFmAbout::FormMouseDown(QMouseEvent *event)
{
    // Any button moves the box. The window system's own move where it offers
    // one, else we follow the pointer ourselves.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    FDragging = true;
    FDragOffset = event->globalPosition().toPoint() - pos();
}

void TFmAbout::mousePressEvent(QMouseEvent *event)
{
    FormMouseDown(event);
}

void TFmAbout::mouseMoveEvent(QMouseEvent *event)
{
    if (FDragging)
        move(event->globalPosition().toPoint() - FDragOffset);
}

void TFmAbout::mouseReleaseEvent(QMouseEvent *)
{
    FDragging = false;
}

bool TFmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // The labels are part of the box's surface.
    if (watched == lblAbout || watched == lblThanks) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            FormMouseDown(static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::MouseMove:
            mouseMoveEvent(static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(static_cast<QMouseEvent *>(event));
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFmAbout::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        btnOk->Click();
        return;
    }
    // Escape does not close the box; nothing else does anything.
    event->accept();
}

void TFmAbout::btnOkClick()
{
    btnOk->SetStatusDown(false);
    accept();
}
