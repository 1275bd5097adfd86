#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TTranslationEngine;

// The main window: a source pane, a destination pane, the two language codes
// and the Translate command.
class TFmTrans : public QWidget
{
    Q_OBJECT

public:
    explicit TFmTrans(QWidget *parent = nullptr);
    ~TFmTrans() override;

    void btnTransClick();
    void RunTextTranslation();

private:
    TTranslationEngine *FEngine = nullptr;
    bool FBusy = false;
    QPlainTextEdit *quwbSrc = nullptr;
    QPlainTextEdit *quwbDst = nullptr;
    QLineEdit *edtSrc = nullptr;
    QLineEdit *edtDst = nullptr;
    QPushButton *btnTrans = nullptr;
};
