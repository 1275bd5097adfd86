#pragma once

#include "languages/LanguageData.h"
#include "look/Gradient.h"
#include "look/LanguagePicker.h"
#include "options/Options.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QAction;
class QButtonGroup;
class QFrame;
class QLabel;
class QMenu;
class QTimer;
class TFmAbout;
class TGlobalHotkeys;
class THistory;
class THistoryPage;
class TOptionsPage;
class TQuPaintPanel;
class TQuSpeedButton;
class TQuSysTray;
class TScreenAreaReader;
class TSkinedObj;
class TSelectionTranslation;
class TSpreadsheetPage;
class TTextPage;
class THistory;
class TTranslationController;
class TBrowserChanges;
class TWindowChrome;

// The main window: it owns every part of the program for the whole run and
// composes them: the title band, the three pages behind their page buttons,
// the window menu, the tray icon and the About box. The pages do the work;
// the window loads the settings at start and saves them at the end.
class TFmTrans : public QWidget
{
    Q_OBJECT

public:
    // startHidden: start with the tray icon only, as when the program is
    // started at login.
    explicit TFmTrans(bool startHidden = false, QWidget *parent = nullptr);
    ~TFmTrans() override;

    // Whether the window is to be shown when the program starts.
    bool ShowMainForm() const { return FShowMainForm; }
    const TLangList &Langs() const { return FLangs; }
    QString TranslatorCredit() const { return FTranslatorCredit; }
    const TBackground &Background() const { return FBackground; }
    // What the start-up found wrong with the settings store, said in a
    // balloon when the window is first shown; empty when nothing.
    QString StoreNotice() const;

    void ApplyLanguageSection(const TLanguageSection &section);
    // The browser entries that are there carry the captions of the interface
    // language and point at this program's folder.
    void RenewBrowserFiles();
    void ApplySkin(int index);
    TFmAbout *AboutBox();
    void FormResize();
    // Where the Spreadsheet and Options pages are at the window's size.
    QRect PageBounds() const;
    // Blinks the title red while a translation runs; a tick of tmrBusyTitle.
    void BlinkBusyTitle();
    void mniAbout1Click();
    void mniQuit1Click();
    // Ends the program the orderly way, whoever asks: the Quit item, the
    // close button, a signal of the system, the end of the session. The
    // settings are saved first, and the window no longer goes to the tray.
    void Quit();
    // Opens the About box in front of the window.
    void ShowAbout();
    // Opens a file into the source pane as the Open command does; false when
    // it could not be read, and the user is told why.
    bool OpenSourceFile(const QString &fileName);

    // The show/hide hotkey: hides the window when it is up, else shows it
    // restored and in front.
    void HotkeyShowHide();
    // The translate hotkey, and F5 or Ctrl+Enter in the window: Translate
    // on the Text or the Excel page, whichever is shown, unless a
    // translation runs.
    void HotkeyTranslate();
    // The screen area hotkey and the menu's item: the text of a rectangle
    // dragged over a picture of the screen goes into the source pane, read
    // in the source language, and is translated.
    void TranslateScreenArea();
    TScreenAreaReader *ScreenArea();
    // Shows the window, restored and in front.
    void ShowForward();
    void ShowTextPage();
    void ShowOptionsPage();
    TTextPage *TextPage() const { return FTextPage; }
    TTranslationController *Controller() const { return FController; }
    // The history and translation memory; none when QUILLORY_HISTORY is off.
    THistory *History() const { return FHistory; }
    TGlobalHotkeys *Hotkeys() const { return FHotkeys.get(); }
    // The selection's translation: its popup, its hotkeys and the remote
    // actions' requests.
    TSelectionTranslation *SelectionTranslation() const { return FSelectionTranslation; }
    // What can wait until the window is up: the tray icon is shown, the
    // hotkeys are grabbed and the browser entries renewed. Runs once, 200 ms
    // after the first paint, or at once when the window is not shown;
    // startFinished() follows.
    void FinishStart();
    bool StartFinished() const { return FStartFinished; }
    void qusystry1IconClick(Qt::MouseButton button);

Q_SIGNALS:
    void startFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void btnTextClick();
    void btnExcelClick();
    void btnOptionClick();
    void btnCloseClick();
    // Starts the title's blinking when a translation starts, and ends it.
    void ControllerBusyChanged(bool busy);

private:
    void CreateTitleBand();
    void CreatePageButtons();
    void CreateMenus();
    TQuPaintPanel *NewPagePanel(TQuPaintPanel *panel);
    void ShowPage(QWidget *page);
    TSpreadsheetPage *ExcelPage();
    TOptionsPage *OptionPage();
    TBrowserChanges *BrowserChanges();
    void mniOntop1Click();
    void mniWebsite1Click();
    void LoadSettings();
    void PlaceWindow();
    void SaveSettings();
    void RegisterHotkeys();
    void SetTranslateHint(const QString &hint);
    // An interface text with its English fallback, %s made a Qt argument.
    QString MessageText(const QString &key, const QString &fallback) const;
    QString DamagedCopyNotice(const QString &copy) const;
    void ShowDamagedCopies();
    // The stored engine into the controller, and the pickers of both pages
    // offered what it translates.
    void ApplyEngine();
    void RefreshReach();
    // With Apertium as the engine, starts the Text page's pair's pipeline
    // once the window is shown, so that the first translation need not wait
    // for it.
    void PrepareEngine();
    void SetReach(const std::optional<QList<std::pair<QString, QString>>> &reach);
    void LoadLanguageData();
    void FollowScheme(QWidget *root);
    void ApplyAboutTexts();
    void RebuildBackground();
    void qupnlTextPaint(TQuPaintPanel *sender, QPainter &canvas);

    TOptions FOptions;
    bool FStoreNoticeShown = false;
    bool FQuitting = false;
    // The menu about to open is the tray icon's.
    bool FTrayMenu = false;
    TTranslationController *FController = nullptr;
    THistory *FHistory = nullptr;
    THistoryPage *FHistoryPage = nullptr;
    // The History page, made the first time it is shown.
    THistoryPage *HistoryPage();
    void btnHistoryClick();
    QString FMsgHistoryDamaged =
        QStringLiteral("The history file was damaged: it was kept as %1 and a new history was started.");
    void ShowHistoryDamaged(const QString &copy);
    TLangList FLangs;
    TLanguageSection FSection;
    QList<TSkinedObj *> FSkins;
    TBackground FBackground;
    bool FShowMainForm = true;
    QString FMsgHotkey;
    QString FTransHint;
    QString FIEOptionCaption;
    QString FIETransCaption;
    QString FTranslatorCredit;
    int FBusyTicks = 0;
    bool FStartFinished = false;
    bool FStartQueued = false;
    // The languages selected at start, for a page made later.
    int FStartSource = 0;
    int FStartDestination = 0;

    TWindowChrome *FChrome = nullptr;
    TQuSysTray *FTray = nullptr;
    std::unique_ptr<TGlobalHotkeys> FHotkeys;
    TSelectionTranslation *FSelectionTranslation = nullptr;
    TFmAbout *FmAbout = nullptr;
    QString FAboutWord;
    QString FAboutOk;
    QLabel *lblCap = nullptr;
    TQuSpeedButton *btnMin = nullptr;
    TQuSpeedButton *btnMax = nullptr;
    TQuSpeedButton *btnClose = nullptr;
    TQuSpeedButton *btnText = nullptr;
    TQuSpeedButton *btnExcel = nullptr;
    TQuSpeedButton *btnOption = nullptr;
    TQuSpeedButton *btnHistory = nullptr;
    QButtonGroup *grpPages = nullptr;
    TTextPage *FTextPage = nullptr;
    TSpreadsheetPage *FExcelPage = nullptr;
    TOptionsPage *FOptionPage = nullptr;
    // The browser additions' changes, on a thread of their own: the renewal
    // at start and the Options page's Add and Remove, one after another.
    TBrowserChanges *FBrowserChanges = nullptr;
    // The pairs the engine translates, none for all; listings asked for
    // before the last one are dropped when they come.
    std::optional<QList<std::pair<QString, QString>>> FReach;
    int FReachAsked = 0;
    TQuPaintPanel *qupnlTool = nullptr;
    QMenu *pmTrans = nullptr;
    // The tray's menu that the desktop draws: pmTrans's items, with its own
    // item to show the window, which pmTrans shows only for the tray.
    QMenu *pmTray = nullptr;
    QAction *mniShow2 = nullptr;
    QMenu *mniLanguage1 = nullptr;
    QAction *mniShow1 = nullptr;
    QAction *mniOntop1 = nullptr;
    QAction *mniNoLang = nullptr;
    QList<QAction *> FSkinItems;
    QAction *mniWebsite1 = nullptr;
    QAction *mniOcr1 = nullptr;
    TScreenAreaReader *FScreenArea = nullptr;
    QAction *mniAbout1 = nullptr;
    QAction *mniQuit1 = nullptr;
    QTimer *tmrBusyTitle = nullptr;
    QTimer *tmrDamagedStore = nullptr;
};
