#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class QLabel;
class QProgressBar;
class QTextBrowser;
class TQuSpeedButton;

// The small window of a selection's translation, next to the mouse pointer:
// the language pair, the translation (selectable, scrolled when long), the
// progress while it runs, or why it failed, and the buttons Copy, Replace
// and Open in Quillory. It is shown without taking the keyboard focus from
// the program the user is in, and painted in the colour scheme.
class TFmSelection : public QWidget
{
    Q_OBJECT

public:
    explicit TFmSelection(QWidget *parent = nullptr);

    // Where the window goes for a pointer at pointer: below and right of it,
    // or on the other side where the screen's area ends, and always inside
    // the area.
    static QRect PopupBounds(QPoint pointer, QSize size, const QRect &screen);

    // Shows the window by the pointer, on the pointer's screen.
    void ShowAt(QPoint pointer);
    void ShowPair(const QString &pair);
    void ShowProgress(int done, int total);
    void ShowTranslation(const QString &text);
    // A sentence instead of the translation: a failure, or why nothing was
    // done; the buttons that need a translation are disabled.
    void ShowSentence(const QString &text);
    // A word below the translation (what Replace did); empty hides it.
    void ShowNote(const QString &text);
    QString Translation() const { return FTranslation; }

    void SetCaptions(
        const QString &copy, const QString &replace, const QString &open, const QString &waiting);

Q_SIGNALS:
    void copyClicked();
    void replaceClicked();
    void openClicked();
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QLabel *lblSelPair = nullptr;
    QTextBrowser *txtSelTrans = nullptr;
    QProgressBar *prgSel = nullptr;
    QLabel *lblSelNote = nullptr;
    TQuSpeedButton *btnSelCopy = nullptr;
    TQuSpeedButton *btnSelReplace = nullptr;
    TQuSpeedButton *btnSelOpen = nullptr;
    QString FTranslation;
    QString FWaitingText = QStringLiteral("Translating…");
};
