#pragma once

#include "look/Gradient.h"

#include <QDialog>

class QLabel;
class TQuSpeedButton;

// The About box: product name and version, and the credit of the interface
// translation when there is one. Borderless, painted with the scheme's
// background (rebuilt, and OK recoloured, whenever another scheme is
// selected), moved by dragging its surface, closed by OK, Enter or Esc.
class TFmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TFmAbout(QWidget *parent = nullptr);

    // The title: the About word, a blank, the product name, a blank, the version.
    void ComposeTitle();
    void SetAboutWord(const QString &word);
    void SetCredit(const QString &credit);
    void RebuildBackground();

    QLabel *lblAbout = nullptr;
    QLabel *lblThanks = nullptr;
    TQuSpeedButton *btnOk = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private Q_SLOTS:
    void btnOkClick();

private:
    TBackground FBackground;
    QString FAboutWord;
};
