/*
 * Declares the widget that carries the whole interface: its controls are public pointers, while
 * its state sits in private fields that small const accessors read. Commands are public methods,
 * so code that holds the window can start them directly. main constructs the window after
 * QApplication and then asks ShowMainForm() before calling show(), so building the window and
 * showing it are separate steps. Dragging and resizing span several mouse events, which is why
 * their progress is kept in fields and not in locals.
 */
#pragma once

#include "languages/LanguagePicker.h"
#include "look/WindowChrome.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class TFileDialogs;
class TFmAbout;
class TLanguageSection;
class TQuPaintPanel;
class TQuSpeedButton;
class TQuWebBrowser;
class TSkinedObj;
class TTranslationController;

// The main window: it owns every part of the program and composes them. Its
// handlers keep the names the rest of the program knows them by; the logic
// they start lives in the subsystems.
class TFmTrans : public QWidget
{
    Q_OBJECT

public:
    // startHidden: start with the tray icon only, as when the program is
    // started at login.
    explicit TFmTrans(bool startHidden = false, QWidget *parent = nullptr);
    // Defined out of line because FDialogs is a unique_ptr to TFileDialogs, which is incomplete
    // here; a body in this header would not compile where only the forward declaration is seen.
    // FLangs, FSkins and the other members are gone before ~QWidget deletes the child widgets, so
    // a child's destructor must not reach back for them.
    ~TFmTrans() override;

    // Whether the window is to be shown when the program starts.
    bool ShowMainForm() const { return FShowMainForm; }

    // Refers to the window's own list, so it is valid only while the window lives and shows later
    // changes; copy it to keep a fixed state.
    const TLangList &Langs() const { return FLangs; }
    bool Busy() const { return FBusy; }
    QString WaitText() const { return FWaitText; }
    QString TranslatorCredit() const { return FTranslatorCredit; }
    const QImage &Background() const { return FBackground; }

    // Commands.
    void btnTransClick();
    void RunTextTranslation();
    void btnTextClick();
    void btnExcelClick();
    void btnOptionClick();
    // The sender is passed because there are two swap buttons, btnSwap and btnSwap2, and two pairs
    // of language boxes.
    void btnSwapClick(TQuSpeedButton *sender);
    void btnMaxClick();
    void btnMinClick();
    void btnCloseClick();
    void mniQuit1Click();
    void mniOntop1Click();
    void mniWebsite1Click();
    void mniAbout1Click();
    void ApplySkin(int index);
    void ApplyLanguageSection(const TLanguageSection &section);
    void LoadLanguageData();
    void LoadSaveSettings(bool load);
    void LoadSaveOptions(bool load, bool apply, bool report);
    void AppIdle();
    void FormResize();
    void tmrOfficeTimer();
    void btnOpenSrcClick();
    // Puts a file in the source pane; false when it could not be read.
    bool LoadSourceFile(const QString &fileName);
    void quwbSrcDropFile(TQuWebBrowser *sender, const QString &fileName);
    void SavePane(TQuWebBrowser *pane);
    bool HtmlSource() const { return FHtmlSource; }
    // The dialogs the file commands show; tests answer them.
    void SetFileDialogs(std::unique_ptr<TFileDialogs> dialogs);

    // Controls, named as the rest of the program knows them.
    QLabel *lblCap = nullptr;
    // Control pointers start null, so one used before its creation is a null pointer and not a
    // stray one. They carry no ownership themselves: Qt deletes a widget together with its parent.
    TQuSpeedButton *btnMin = nullptr, *btnMax = nullptr, *btnClose = nullptr;
    TQuSpeedButton *btnText = nullptr, *btnExcel = nullptr, *btnOption = nullptr;
    QFrame *pnl3 = nullptr, *pnl4 = nullptr, *pnl1 = nullptr;
    TQuPaintPanel *qupnlText = nullptr, *qupnlExcel = nullptr, *qupnlOption = nullptr, *qupnlTool = nullptr;
    TQuPaintPanel *qupnlSrc = nullptr, *qupnlDst = nullptr;
    TQuWebBrowser *quwbSrc = nullptr, *quwbDst = nullptr;
    TLangComboBox *cbbSrc = nullptr, *cbbDst = nullptr, *cbbSrc2 = nullptr, *cbbDst2 = nullptr;
    TQuSpeedButton *btnSwap = nullptr, *btnSwap2 = nullptr, *btnTrans = nullptr, *btnTrans2 = nullptr;
    QCheckBox *chkWatch = nullptr, *chkAutoCopy = nullptr;
    QToolButton *btnClearSrc = nullptr, *btnOpenSrc = nullptr, *btnSaveSrc = nullptr, *btnCopySrc = nullptr,
                *btnCutSrc = nullptr, *btnPasteSrc = nullptr, *btnUndoSrc = nullptr, *btnRedoSrc = nullptr,
                *btnPrintSrc = nullptr;
    QToolButton *btnClearDst = nullptr, *btnSaveDst = nullptr, *btnCopyDst = nullptr, *btnCutDst = nullptr,
                *btnPasteDst = nullptr, *btnUndoDst = nullptr, *btnRedoDst = nullptr, *btnPrintDst = nullptr;
    // The Excel page.
    QLabel *lblBook = nullptr, *lblSheet = nullptr;
    QComboBox *cbbBook = nullptr, *cbbSheet = nullptr;
    QRadioButton *rbCol = nullptr, *rbRow = nullptr;
    QLineEdit *edtCol = nullptr, *edtRow = nullptr;
    QCheckBox *chkComment = nullptr, *chkReplace = nullptr, *chkBackup = nullptr;
    TQuPaintPanel *qupnl1 = nullptr, *qupnl2 = nullptr, *qupnl3 = nullptr, *qupnl4 = nullptr,
                  *qupnl5 = nullptr;
    // The Options page.
    QCheckBox *chkAutoRun = nullptr, *chkMin = nullptr, *chkTextMode = nullptr;
    QLabel *lblShow = nullptr, *lblTrans = nullptr, *lblIEBtn = nullptr, *lblIEMenu = nullptr;
    QLineEdit *edtHotkeyShow = nullptr, *edtHotkeyTrans = nullptr;
    TQuSpeedButton *btnSave = nullptr, *btnIEAdd = nullptr, *btnIEDel = nullptr, *btnIEAdd2 = nullptr,
                   *btnIEDel2 = nullptr;
    // Menus.
    QMenu *pmTrans = nullptr, *pmSrc = nullptr, *pmDst = nullptr, *mniLanguage1 = nullptr;
    QAction *mniOntop1 = nullptr, *mniNoLang = nullptr, *mniBlue1 = nullptr, *mniPink1 = nullptr,
            *mniOrange1 = nullptr, *mniGreen1 = nullptr, *mniWebsite1 = nullptr, *mniAbout1 = nullptr,
            *mniQuit1 = nullptr;
    QAction *mniOpenSrc = nullptr, *mniSaveSrc = nullptr, *mniPrintSrc = nullptr, *mniUndoSrc = nullptr,
            *mniRedoSrc = nullptr, *mniCutSrc = nullptr, *mniCopySrc = nullptr, *mniPasteSrc = nullptr,
            *mniClearSrc = nullptr, *mniSelectAllSrc = nullptr;
    QAction *mniSaveDst = nullptr, *mniPrintDst = nullptr, *mniUndoDst = nullptr, *mniRedoDst = nullptr,
            *mniCutDst = nullptr, *mniCopyDst = nullptr, *mniPasteDst = nullptr, *mniClearDst = nullptr,
            *mniSelectAllDst = nullptr;
    QSystemTrayIcon *qusystry1 = nullptr;
    QTimer *tmrOffice = nullptr;
    TFmAbout *FmAbout = nullptr;

    // Reads the window's own flag, not QWidget::isMaximized(), and the two can differ: filling the
    // screen through setGeometry() leaves Qt's window state normal.
    bool Maximized() const { return FMaximized; }
    bool Resizing() const { return FResizing; }
    TResizeZone ResizeZone() const { return FResizeZone; }

    // The window's bare surfaces: the form itself and the surfaces that move
    // it, open the popup menu and so on. Positions are in client coordinates.
    void FormMouseDown(Qt::MouseButton button, QPoint clientPos, QPoint globalPos);
    // Both positions are given because client coordinates shift when the window moves or its left
    // or top edge is dragged. If the window moves 10 pixels right under a still mouse, the client
    // x drops by 10 while the global x is unchanged.
    void FormMouseMove(QPoint clientPos, QPoint globalPos);
    void FormMouseUp();
    // Qt sends press, release, double click, release, so the first click's press and release have
    // already been delivered when a double click arrives.
    void FormDblClick(QPoint clientPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // Qt closes the window unless the event is ignored here. main turns off quitting with the last
    // window, so a closed or hidden window does not by itself end the program.
    void closeEvent(QCloseEvent *event) override;
    // Sees only events of objects on which installEventFilter() was called with this window;
    // returning true keeps the event from reaching the watched object.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void CreateTextPage();
    void CreateExcelPage();
    void CreateOptionPage();
    void CreateMenus();
    QToolButton *NewToolButton(QWidget *parent, int x, int y, int command);
    TQuPaintPanel *NewBorderPanel(QWidget *parent);
    void qupnl1Paint(TQuPaintPanel *sender, QPainter &canvas);
    void WirePaneCommands();
    void ClearSpeedButtonHover();
    void qupnlTextPaint(TQuPaintPanel *sender, QPainter &canvas);
    void StoreLastLanguages(int src, int dst);
    void SelectLastLanguages();

    TTranslationController *FEngine = nullptr;
    // Sole owner of the dialogs: assigning a new set deletes the old one, so no dialog of the old
    // set may still be in use then.
    std::unique_ptr<TFileDialogs> FDialogs;
    TLangList FLangs;
    QList<TSkinedObj *> FSkins;
    QImage FBackground;
    QPixmap FSwapGlyph;
    bool FBusy = false;
    bool FClipArmed = false;
    bool FHtmlSource = false;
    bool FShowMainForm = true;
    QString FMsgHotkey;
    QString FWaitText;
    QString FIEOptionCaption;
    QString FIETransCaption;
    QString FTranslatorCredit;
    QString FAppDir;
    QString FWebsite;
    int FOfficeTicks = 0;

    bool FMaximized = false;
    bool FResizing = false;
    TResizeZone FResizeZone = TResizeZone::rzNone;
    QRect FSavedBounds;
    QRect FResizeStart;
    // A default QPoint is (0, 0), which is also a real screen position, so the value cannot tell
    // whether a resize has begun; that takes a flag such as FResizing.
    QPoint FResizeOrigin;
    bool FMovingByHand = false;
    QPoint FMoveOffset;
};
