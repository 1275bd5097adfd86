/*
 * Builds and runs the frameless main window of a translator, whose source text goes from the upper
 * pane through the engine into the lower pane. The constructor creates the controls, gives the
 * panes their documents and then loads settings, skin, captions and languages, an order later
 * steps rely on. FBackground is shared by the window and its page panels, and is rebuilt on each
 * resize and skin change. FBusy keeps a second translation from starting and makes the caption
 * blink. Mouse events on the form and on its bare panels and labels end in the same FormMouse
 * methods, which move, resize or open the menu.
 */
#include "app/FmTrans.h"

#include "Version.h"
#include "app/FileDialogs.h"
#include "engine/TextLines.h"
#include "engine/TranslationEngine.h"
#include "languages/LanguageData.h"
#include "look/FmAbout.h"
#include "look/QuPanel.h"
#include "look/QuSpeedButton.h"
#include "look/SkinColors.h"
#include "look/SkinnedControls.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "panes/PaneTools.h"
#include "panes/SourceFile.h"
#include "panes/WebBrowserWithUI.h"
#include "platform/GuiBackends.h"

#include <QAbstractEventDispatcher>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The fallback for mniWebsite1Click, used when the settings hold no string value for the address.
const QString DefaultWebsite = QStringLiteral(QUILLORY_HOMEPAGE);
const QString LinksKeyName = QStringLiteral("Links");

// Starts from the application font, so the family stays the system's. The size is in pixels
// because the controls have fixed pixel geometry, and a point size would grow out of them on some
// displays.
QFont PixelFont(int pixels, bool bold = false)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Settings errors go to stderr and no further: the callers catch the exception, report it here and
// carry on with the values they have.
void ReportSettingsError(const ERegistryException &error)
{
    std::fprintf(stderr, "quillory: %s\n", qUtf8Printable(error.Message()));
}

} // namespace

// The engine is a QObject child of the window and dies with it. The dialogs are owned by the
// unique_ptr and can be exchanged through SetFileDialogs.
TFmTrans::TFmTrans(bool startHidden, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , FEngine(new TTranslationEngine(this))
    , FDialogs(std::make_unique<TQtFileDialogs>())
{
    setWindowTitle(ProductName);
    // Qt holds back the resize event of a window that is not yet shown, so FormResize does not run
    // here, before the controls exist. The constructor calls it by hand near its end.
    setMinimumSize(MinClientWidth, MinClientHeight);
    resize(MinClientWidth, MinClientHeight);
    // Without tracking, move events arrive only while a button is held, and the cursor could not
    // change over the resize zones.
    setMouseTracking(true);

    // The environment is applied after the stored values, so whatever it sets wins over them. The
    // engine gets the combined result.
    TServiceSettings service;
    LoadServiceSettings(service);
    service.ApplyEnvironment();
    FEngine->ApplySettings(service);

    // Everything below works on the controls, so they are made before the panes, captions and
    // settings are touched.
    CreateControls();

    // The panes get their documents first; a pane that fails stays unusable.
    quwbSrc->InitDocument();
    quwbDst->InitDocument();

    // The destination tool buttons wear the pictures of their source twins.
    const std::pair<QToolButton *, QToolButton *> twins[] = {{btnClearDst, btnClearSrc},
        {btnSaveDst, btnSaveSrc}, {btnCopyDst, btnCopySrc}, {btnCutDst, btnCutSrc},
        {btnPasteDst, btnPasteSrc}, {btnUndoDst, btnUndoSrc}, {btnPrintDst, btnPrintSrc},
        {btnRedoDst, btnRedoSrc}};
    for (const auto &[dst, src] : twins)
        dst->setIcon(src->icon());

    // The idle update runs whenever the event loop is about to wait.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TFmTrans::AppIdle);
    // Enter in either pane inserts a line break instead of a new paragraph.
    connect(quwbSrc, &TQuWebBrowser::EnterPressed, this, [this] { quwbSrc->InsertLineBreak(); });
    connect(quwbDst, &TQuWebBrowser::EnterPressed, this, [this] { quwbDst->InsertLineBreak(); });

    // English defaults. They have to be set before LoadSaveSettings(true), which loads the
    // language data and replaces those the language section provides. In the other order the
    // defaults would overwrite the translations.
    FMsgHotkey = u"This hotkey key maybe occupied by another program"_s;
    FWaitText = u"Please wait for translation..."_s;
    FIEOptionCaption = u"Options of Quillory"_s;
    FIETransCaption = u"Translate by Quillory"_s;

    // Must exist before LoadSaveSettings(true): ApplySkin colours its button and
    // ApplyLanguageSection sets its texts, both without a null check.
    FmAbout = new TFmAbout(this);

    FShowMainForm = !startHidden;
    FBusy = false;
    FAppDir = QCoreApplication::applicationDirPath() + u'/';
    // The width follows the text while the height is set to 19. With the label at y 4, its lower
    // edge at 23 is also the limit that FormDblClick uses for the title strip.
    lblCap->setText(ProductName + ProductVersion);
    lblCap->adjustSize();
    lblCap->resize(lblCap->width(), 19);
    btnText->Click();
    FHtmlSource = false;

    // Loading picks the skin through its menu action and fills the language pickers, so this comes
    // before SelectLastLanguages, which checks the stored indexes against the number of entries.
    LoadSaveSettings(true);
    LoadSaveOptions(true, true, false);
    AttachSkins(FSkins, &FBackground, this, {quwbSrc, quwbDst});
    SelectLastLanguages();
    // The swap buttons read this member each time they paint, so it may be loaded after their
    // drawing functions were set.
    FSwapGlyph = QPixmap(u":/swap.png"_s);

    qusystry1 = new QSystemTrayIcon(QIcon(u":/quillory.png"_s), this);
    qusystry1->setToolTip(lblCap->text());
    // The tray icon opens the same menu as a right click on the form, so the check marks and
    // captions in it are shared.
    qusystry1->setContextMenu(pmTrans);
    connect(qusystry1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click shows the window; the right one opens the menu.
        if (reason == QSystemTrayIcon::Trigger) {
            // Besides show(), the window is raised and activated, since it may be visible already
            // but covered by others.
            FShowMainForm = true;
            show();
            raise();
            activateWindow();
        }
    });
    qusystry1->show();

    // Lays out the controls for the initial size, because the held-back resize event comes no
    // earlier than the first show.
    FormResize();
    if (const QScreen *target = QGuiApplication::primaryScreen())
        move(target->availableGeometry().center() - rect().center());
}

// The body runs before Qt deletes the child widgets, so the settings can still be read from the
// check boxes and menu actions. The dispatcher is disconnected first, so that no idle update
// reaches a window being taken apart.
TFmTrans::~TFmTrans()
{
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        disconnect(dispatcher, nullptr, this, nullptr);
    LoadSaveSettings(false);
    DetachSkins(FSkins);
}

// ---------------------------------------------------------------- controls

void TFmTrans::CreateControls()
{
    // The caption covers part of the title strip and would swallow the mouse there. It therefore
    // accepts mouse events and passes them through the event filter, which lets the user drag the
    // window by its title or double-click it.
    lblCap = new QLabel(this);
    lblCap->setFont(PixelFont(16, true));
    lblCap->move(10, 4);
    lblCap->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    lblCap->installEventFilter(this);

    // The x of 0 is provisional: FormResize places the three buttons from the right edge and keeps
    // the y of 8 given here.
    auto titleButton = [this](const QString &hint) {
        auto *button = new TQuSpeedButton(this);
        button->resize(12, 12);
        button->move(0, 8);
        button->SetTrans(true);
        button->setToolTip(hint);
        return button;
    };
    btnMin = titleButton(u"Minimize"_s);
    btnMax = titleButton(u"Maximize"_s);
    btnClose = titleButton(u"Close"_s);
    btnMin->OnClick = [this](TQuSpeedButton *) { btnMinClick(); };
    btnMax->OnClick = [this](TQuSpeedButton *) { btnMaxClick(); };
    btnClose->OnClick = [this](TQuSpeedButton *) { btnCloseClick(); };

    // The title glyphs, in the scheme's colour, one pixel lower while the
    // pointer is over them in the active window.
    auto shift = [this](bool mouseIn) { return mouseIn && isActiveWindow() ? 1 : 0; };
    // With the button 12 high at y 8, the bar starts at (12 - 8) / 2 + 4 = 6 and fills rows 6 and
    // 7, or 7 and 8 while the pointer is over it in the active window. The formula uses the
    // button's own y, so moving the button shifts the glyph too.
    btnMin->OnDraw = [this, shift](TQuSpeedButton *b, QPainter &p, bool, bool in, bool, QRect &) {
        p.setPen(QPen(CurrentSkin().TitleGlyph, 1));
        const int y = (b->height() - b->y()) / 2 + 4 + shift(in);
        DrawLineExcludingEnd(p, {2, y}, {b->width() - 2, y});
        DrawLineExcludingEnd(p, {2, y + 1}, {b->width() - 2, y + 1});
    };
    // The strokes run round the frame as a chain, each starting where the one before ended. The
    // end pixel left out by one stroke is thus drawn as the start of the next, and no corner is
    // missing.
    btnMax->OnDraw = [shift](TQuSpeedButton *b, QPainter &p, bool, bool in, bool, QRect &) {
        const int s = shift(in);
        const int w = b->width(), h = b->height();
        p.setPen(QPen(CurrentSkin().TitleGlyph, 1));
        DrawLineExcludingEnd(p, {2, 2 + s}, {2, h - 2 + s});
        DrawLineExcludingEnd(p, {2, h - 2 + s}, {w - 2, h - 2 + s});
        DrawLineExcludingEnd(p, {w - 2, h - 2 + s}, {w - 2, 2 + s});
        // The top edge, twice as thick.
        DrawLineExcludingEnd(p, {w - 2, 2 + s}, {2, 2 + s});
        DrawLineExcludingEnd(p, {w - 2, 3 + s}, {2, 3 + s});
    };
    // Each diagonal is drawn twice for a two-pixel stroke. The second pass shifts the falling line
    // one pixel right and the rising one a pixel left, which keeps the cross symmetrical: for a
    // width of 12 they start at x 2 and 3, and at 10 and 9.
    btnClose->OnDraw = [shift](TQuSpeedButton *b, QPainter &p, bool, bool in, bool, QRect &) {
        const int s = shift(in);
        const int w = b->width(), h = b->height();
        p.setPen(QPen(CurrentSkin().TitleGlyph, 1));
        for (int t = 0; t < 2; ++t) {
            DrawLineExcludingEnd(p, {2 + t, 2 + s}, {w - 2 + t, h - 2 + s});
            DrawLineExcludingEnd(p, {w - 2 - t, 2 + s}, {2 - t, h - 2 + s});
        }
    };

    // Page buttons are 76 wide at fixed places that the separators below fit between: the first
    // ends at 86, the separator stands at 91 and the next button begins at 98. A change to one of
    // these numbers has to carry through the row.
    auto pageButton = [this](int x, const QString &caption) {
        auto *button = new TQuSpeedButton(this);
        button->setGeometry(x, 40, 76, 20);
        button->SetTrans(true);
        button->SetCaption(caption);
        button->setFont(PixelFont(12));
        return button;
    };
    btnText = pageButton(10, u"Text"_s);
    btnExcel = pageButton(98, u"Excel Doc."_s);
    btnOption = pageButton(187, u"Options"_s);
    btnText->OnClick = [this](TQuSpeedButton *) { btnTextClick(); };
    btnExcel->OnClick = [this](TQuSpeedButton *) { btnExcelClick(); };
    btnOption->OnClick = [this](TQuSpeedButton *) { btnOptionClick(); };

    auto separator = [this](int x) {
        auto *frame = new QFrame(this);
        frame->setGeometry(x, 41, 2, 18);
        frame->setFrameStyle(QFrame::VLine | QFrame::Sunken);
        return frame;
    };
    pnl3 = separator(91);
    pnl4 = separator(180);
    pnl1 = separator(269);

    // A page panel paints its share of the window background, so it looks like bare form. The
    // event filter makes it act like bare form too, for dragging and for the right-click menu.
    auto pagePanel = [this] {
        auto *panel = new TQuPaintPanel(this);
        panel->OnPaint = [this](TQuPaintPanel *sender, QPainter &canvas) { qupnlTextPaint(sender, canvas); };
        panel->setMouseTracking(true);
        panel->installEventFilter(this);
        return panel;
    };
    // Gets no size here, since FormResize fits it to the window. The Excel and option pages keep a
    // fixed 393 by 445.
    qupnlText = pagePanel();
    qupnlText->move(10, 65);
    qupnlExcel = pagePanel();
    qupnlExcel->setGeometry(10, 65, 393, 445);
    qupnlOption = pagePanel();
    qupnlOption->setGeometry(10, 65, 393, 445);
    // The width of 0 is a placeholder as well: FormResize stretches the tool strip to the right
    // edge of the text page.
    qupnlTool = pagePanel();
    qupnlTool->setGeometry(424, 38, 0, 25);

    // The order counts. The text page hands the pane menus to its panes, the Excel page copies the
    // drawing function of the text page's swap button, and WirePaneCommands copies the pointers of
    // all buttons and actions, which must be set by then.
    CreateMenus();
    CreateTextPage();
    CreateExcelPage();
    CreateOptionPage();
    WirePaneCommands();

    // Drives the blinking caption during a translation. It also runs when idle and then puts the
    // caption back to the skin's colour.
    tmrOffice = new QTimer(this);
    tmrOffice->setInterval(300);
    connect(tmrOffice, &QTimer::timeout, this, &TFmTrans::tmrOfficeTimer);
    tmrOffice->start();
}

// A panel filled with one colour serves two ends: around a pane laid out with a margin of 1 it
// shows as a thin frame, and at a height of 1 it is a separator line.
TQuPaintPanel *TFmTrans::NewBorderPanel(QWidget *parent)
{
    auto *panel = new TQuPaintPanel(parent);
    panel->OnPaint = [this](TQuPaintPanel *sender, QPainter &canvas) { qupnl1Paint(sender, canvas); };
    panel->installEventFilter(this);
    return panel;
}

void TFmTrans::qupnl1Paint(TQuPaintPanel *sender, QPainter &canvas)
{
    // Pane borders and separator lines in the scheme's colour.
    canvas.fillRect(sender->rect(), CurrentSkin().PaneBorder);
}

// The command number picks the glyph and nothing else; the action is connected in
// WirePaneCommands. The button refuses the focus, so that a click on Copy or Cut leaves the focus
// in the pane the user works in.
QToolButton *TFmTrans::NewToolButton(QWidget *parent, int x, int y, int command)
{
    auto *button = new QToolButton(parent);
    button->setGeometry(x, y, 21, 21);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(PaneCommandGlyph(TPaneCommand(command)));
    button->setIconSize(QSize(16, 16));
    return button;
}

void TFmTrans::CreateTextPage()
{
    auto borderPanel = [this] {
        auto *panel = NewBorderPanel(qupnlText);
        auto *layout = new QVBoxLayout(panel);
        // The pane covers all but the outermost pixel on each side, and the panel's own colour
        // shows there as the border.
        layout->setContentsMargins(1, 1, 1, 1);
        return panel;
    };
    qupnlSrc = borderPanel();
    qupnlSrc->move(0, 0);
    quwbSrc = new TQuWebBrowser(qupnlSrc);
    qupnlSrc->layout()->addWidget(quwbSrc);
    quwbSrc->SetPopupMenu(pmSrc);
    quwbSrc->SetEnableDrop(true);

    qupnlDst = borderPanel();
    qupnlDst->move(0, 0);
    quwbDst = new TQuWebBrowser(qupnlDst);
    qupnlDst->layout()->addWidget(quwbDst);
    quwbDst->SetPopupMenu(pmDst);
    // Files can be dropped on the source pane alone; the handler for them is likewise set for that
    // pane only.
    quwbDst->SetEnableDrop(false);

    // The y of 0 in this row is provisional. FormResize puts the pickers and buttons below the
    // source pane and keeps their x, so horizontal places are decided here and vertical ones
    // there.
    cbbSrc = new TLangComboBox(qupnlText);
    cbbSrc->setGeometry(0, 0, 137, 21);
    btnSwap = new TQuSpeedButton(qupnlText);
    btnSwap->setGeometry(139, 0, 23, 21);
    cbbDst = new TLangComboBox(qupnlText);
    cbbDst->setGeometry(165, 0, 137, 21);
    btnTrans = new TQuSpeedButton(qupnlText);
    btnTrans->setGeometry(306, 0, 87, 21);
    btnTrans->SetCaption(u"Translate"_s);
    btnTrans->OnClick = [this](TQuSpeedButton *) { btnTransClick(); };
    btnSwap->setToolTip(u"Swap translation language"_s);
    btnSwap->OnClick = [this](TQuSpeedButton *sender) { btnSwapClick(sender); };

    // The position in this list sets the place on screen: entry i stands at x 440 + 28 * i, so
    // Clear is at 440 and Print, the eighth, at 636.
    QToolButton **dstButtons[] = {&btnClearDst, &btnSaveDst, &btnCopyDst, &btnCutDst, &btnPasteDst,
        &btnUndoDst, &btnRedoDst, &btnPrintDst};
    // The command 0 is a filler and its icon is taken off again. The source buttons do not exist
    // yet at this point, so the constructor copies their icons over once all controls are made.
    for (int i = 0; i < 8; ++i) {
        *dstButtons[i] = NewToolButton(qupnlText, 440 + 28 * i, 0, 0);
        (*dstButtons[i])->setIcon(QIcon());
    }

    chkWatch = new QCheckBox(u"Watch clipboard"_s, qupnlText);
    chkWatch->setGeometry(0, 0, 149, 17);
    chkWatch->setEnabled(false); // the clipboard watch is not built yet
    chkAutoCopy = new QCheckBox(u"Copy result to clipboard after translation"_s, qupnlText);
    chkAutoCopy->setGeometry(156, 0, 233, 17);

    // This list and the button list below are matched by index: the command at place i gives its
    // glyph to the button at place i. An entry added or moved in one needs the same change in the
    // other and in the loop's count.
    const TPaneCommand srcCommands[] = {TPaneCommand::Clear, TPaneCommand::Open, TPaneCommand::Save,
        TPaneCommand::Copy, TPaneCommand::Cut, TPaneCommand::Paste, TPaneCommand::Undo, TPaneCommand::Redo,
        TPaneCommand::Print};
    QToolButton **srcButtons[] = {&btnClearSrc, &btnOpenSrc, &btnSaveSrc, &btnCopySrc, &btnCutSrc,
        &btnPasteSrc, &btnUndoSrc, &btnRedoSrc, &btnPrintSrc};
    for (int i = 0; i < 9; ++i)
        *srcButtons[i] = NewToolButton(qupnlTool, -2 + 28 * i, 1, int(srcCommands[i]));

    // Replaces the caption by the glyph, centred in the rectangle it is given. The glyph is read
    // from the member at paint time, and nothing here refers to a particular button, so the Excel
    // page can reuse the function.
    btnSwap->OnDrawText = [this](TQuSpeedButton *, QPainter &p, bool, bool, bool, QRect &r) {
        const int x = r.left() + (r.width() - FSwapGlyph.width()) / 2;
        const int y = r.top() + (r.height() - FSwapGlyph.height()) / 2;
        p.drawPixmap(x, y, FSwapGlyph);
    };
}

void TFmTrans::CreateExcelPage()
{
    QWidget *page = qupnlExcel;
    auto line = [this, page](int y) {
        auto *panel = NewBorderPanel(page);
        panel->setGeometry(10, y, 373, 1);
        return panel;
    };
    lblBook = new QLabel(u"Select WorkBook:"_s, page);
    lblBook->move(10, 12);
    lblBook->installEventFilter(this);
    cbbBook = new QComboBox(page);
    cbbBook->setGeometry(10, 30, 373, 21);
    lblSheet = new QLabel(u"Select WorkSheet:"_s, page);
    lblSheet->move(10, 62);
    lblSheet->installEventFilter(this);
    cbbSheet = new QComboBox(page);
    cbbSheet->setGeometry(10, 80, 373, 21);
    qupnl1 = line(112);
    // Both radio buttons have the page as parent, and Qt makes such siblings exclude each other.
    // LoadSaveSettings depends on that when it checks just one of them.
    rbCol = new QRadioButton(u"Columes (e.g. A,B-D)"_s, page);
    rbCol->setGeometry(10, 124, 180, 17);
    edtCol = new QLineEdit(page);
    edtCol->setGeometry(28, 144, 160, 21);
    rbRow = new QRadioButton(u"Rows (e.g. 2,4-7)"_s, page);
    rbRow->setGeometry(200, 124, 180, 17);
    edtRow = new QLineEdit(page);
    edtRow->setGeometry(218, 144, 160, 21);
    qupnl2 = line(177);
    cbbSrc2 = new TLangComboBox(page);
    cbbSrc2->setGeometry(3, 190, 137, 21);
    btnSwap2 = new TQuSpeedButton(page);
    btnSwap2->setGeometry(142, 190, 23, 21);
    btnSwap2->setToolTip(u"Swap translation language"_s);
    btnSwap2->OnClick = [this](TQuSpeedButton *sender) { btnSwapClick(sender); };
    // A copy of the function serves both buttons, as it takes its place from the rectangle passed
    // in. This needs the text page to be made first.
    btnSwap2->OnDrawText = btnSwap->OnDrawText;
    cbbDst2 = new TLangComboBox(page);
    cbbDst2->setGeometry(168, 190, 137, 21);
    btnTrans2 = new TQuSpeedButton(page);
    btnTrans2->setGeometry(309, 190, 80, 21);
    btnTrans2->SetCaption(u"Translate"_s);
    qupnl3 = line(222);
    chkComment = new QCheckBox(u"Set translated result as comment"_s, page);
    chkComment->setGeometry(10, 234, 370, 17);
    chkReplace = new QCheckBox(u"Replace the original text with translated result"_s, page);
    chkReplace->setGeometry(10, 256, 370, 17);
    chkBackup = new QCheckBox(u"Backup Excel file before translation"_s, page);
    chkBackup->setGeometry(10, 278, 370, 17);
    qupnl4 = line(306);
    // Exactly one of the two is on.
    connect(chkComment, &QCheckBox::toggled, this, [this](bool on) { chkReplace->setChecked(!on); });
    // The two handlers do not call each other for ever, because toggled is sent only on a change.
    // Checking the first clears the second, whose handler then checks the first again; that is
    // already on, so no further signal follows. Both boxes start cleared, and LoadSaveSettings
    // turns one on.
    connect(chkReplace, &QCheckBox::toggled, this, [this](bool on) { chkComment->setChecked(!on); });

    // The spreadsheet commands are not built yet: their controls keep their
    // settings but take no input.
    for (QWidget *w : std::initializer_list<QWidget *> {
             cbbBook, cbbSheet, rbCol, rbRow, edtCol, edtRow, chkComment, chkReplace, chkBackup, btnTrans2})
        w->setEnabled(false);
}

void TFmTrans::CreateOptionPage()
{
    QWidget *page = qupnlOption;
    chkAutoRun = new QCheckBox(u"Start with windows"_s, page);
    chkAutoRun->setGeometry(12, 14, 360, 17);
    // btnCloseClick and closeEvent read this box directly, so a tick works at once. The Save
    // button below makes it last beyond this session.
    chkMin = new QCheckBox(u"Minimize to taskbar when close"_s, page);
    chkMin->setGeometry(12, 36, 360, 17);
    chkTextMode = new QCheckBox(u"Use TEXT mode when translate html file"_s, page);
    chkTextMode->setGeometry(12, 58, 360, 17);
    qupnl5 = NewBorderPanel(page);
    qupnl5->setGeometry(10, 86, 373, 1);
    lblShow = new QLabel(u"The hotkey to Show/Hide main form"_s, page);
    lblShow->move(12, 98);
    edtHotkeyShow = new QLineEdit(page);
    edtHotkeyShow->setGeometry(12, 116, 250, 21);
    lblTrans = new QLabel(u"The hotkey to start translation"_s, page);
    lblTrans->move(12, 146);
    edtHotkeyTrans = new QLineEdit(page);
    edtHotkeyTrans->setGeometry(12, 164, 250, 21);
    edtHotkeyTrans->setToolTip(u"Press [Blank] key to clear Hotkey"_s);
    edtHotkeyShow->setToolTip(edtHotkeyTrans->toolTip());
    btnSave = new TQuSpeedButton(page);
    btnSave->setGeometry(296, 164, 87, 21);
    btnSave->SetCaption(u"Save"_s);
    // Releases the pressed look first, then writes the page's values. Edits not saved this way are
    // replaced when the page is opened again, since btnOptionClick reloads them.
    btnSave->OnClick = [this](TQuSpeedButton *sender) {
        sender->SetStatusDown(false);
        LoadSaveOptions(false, true, true);
    };
    auto ieButton = [page](int x, int y, const QString &caption) {
        auto *button = new TQuSpeedButton(page);
        button->setGeometry(x, y, 76, 21);
        button->SetCaption(caption);
        button->setEnabled(false); // the browser integration is not built yet
        return button;
    };
    lblIEBtn = new QLabel(u"Translate button for Internet Explorer"_s, page);
    lblIEBtn->move(12, 210);
    btnIEAdd = ieButton(12, 228, u"Add"_s);
    btnIEDel = ieButton(96, 228, u"Remove"_s);
    lblIEMenu = new QLabel(u"Translate context menu for Internet Explorer"_s, page);
    lblIEMenu->move(12, 262);
    btnIEAdd2 = ieButton(12, 280, u"Add"_s);
    btnIEDel2 = ieButton(96, 280, u"Remove"_s);
    // Start at login and the hotkeys are not built yet.
    for (QWidget *w : std::initializer_list<QWidget *> {chkAutoRun, edtHotkeyShow, edtHotkeyTrans})
        w->setEnabled(false);
}

void TFmTrans::CreateMenus()
{
    // Used in two places, as the tray icon's menu and as the popup that FormMouseDown opens on a
    // right click.
    pmTrans = new QMenu(this);
    mniOntop1 = pmTrans->addAction(u"Always On Top"_s);
    mniOntop1->setCheckable(true);
    connect(mniOntop1, &QAction::triggered, this, &TFmTrans::mniOntop1Click);
    pmTrans->addSeparator();
    mniLanguage1 = pmTrans->addMenu(u"Language"_s);
    mniNoLang = mniLanguage1->addAction(u"More Language"_s);
    mniLanguage1->addSeparator();
    // A submenu is shown or hidden through its menu action; hiding the QMenu itself would not take
    // the entry out of the parent menu.
    mniLanguage1->menuAction()->setVisible(false);
    pmTrans->addSeparator();
    auto *skins = new QActionGroup(this);
    skins->setExclusive(true);
    // The place in this list is the skin number: 0 blue, 1 pink, 2 orange, 3 green. That number
    // goes to ApplySkin and into the settings, and LoadSaveSettings repeats the order, so a new
    // order would give users another skin than they saved. The arrays must hold at least SkinCount
    // entries.
    QAction **items[] = {&mniBlue1, &mniPink1, &mniOrange1, &mniGreen1};
    const QString captions[] = {u"Blue"_s, u"Pink"_s, u"Orange"_s, u"Green"_s};
    for (int i = 0; i < SkinCount; ++i) {
        *items[i] = pmTrans->addAction(captions[i]);
        (*items[i])->setCheckable(true);
        skins->addAction(*items[i]);
        // Connected to triggered, not toggled: LoadSaveSettings calls trigger() to check the entry
        // and apply the skin in one step, while setChecked() would only move the mark.
        connect(*items[i], &QAction::triggered, this, [this, i] { ApplySkin(i); });
    }
    pmTrans->addSeparator();
    mniWebsite1 = pmTrans->addAction(u"Website"_s);
    connect(mniWebsite1, &QAction::triggered, this, &TFmTrans::mniWebsite1Click);
    mniAbout1 = pmTrans->addAction(u"About"_s);
    connect(mniAbout1, &QAction::triggered, this, &TFmTrans::mniAbout1Click);
    pmTrans->addSeparator();
    mniQuit1 = pmTrans->addAction(u"Quit"_s);
    connect(mniQuit1, &QAction::triggered, this, &TFmTrans::mniQuit1Click);

    // The pane menus are just filled here. WirePaneCommands connects their entries and decides,
    // each time a menu opens, which of them are enabled.
    pmSrc = new QMenu(this);
    mniOpenSrc = pmSrc->addAction(u"Open"_s);
    mniSaveSrc = pmSrc->addAction(u"Save"_s);
    mniPrintSrc = pmSrc->addAction(u"Print"_s);
    pmSrc->addSeparator();
    mniUndoSrc = pmSrc->addAction(u"Undo"_s);
    mniRedoSrc = pmSrc->addAction(u"Redo"_s);
    pmSrc->addSeparator();
    mniCutSrc = pmSrc->addAction(u"Cut"_s);
    mniCopySrc = pmSrc->addAction(u"Copy"_s);
    mniPasteSrc = pmSrc->addAction(u"Paste"_s);
    mniClearSrc = pmSrc->addAction(u"Clear"_s);
    mniSelectAllSrc = pmSrc->addAction(u"Select All"_s);

    pmDst = new QMenu(this);
    mniSaveDst = pmDst->addAction(u"Save"_s);
    mniPrintDst = pmDst->addAction(u"Print"_s);
    pmDst->addSeparator();
    mniUndoDst = pmDst->addAction(u"Undo"_s);
    mniRedoDst = pmDst->addAction(u"Redo"_s);
    pmDst->addSeparator();
    mniCutDst = pmDst->addAction(u"Cut"_s);
    mniCopyDst = pmDst->addAction(u"Copy"_s);
    mniPasteDst = pmDst->addAction(u"Paste"_s);
    mniClearDst = pmDst->addAction(u"Clear"_s);
    mniSelectAllDst = pmDst->addAction(u"Select All"_s);
}

void TFmTrans::WirePaneCommands()
{
    // One row describes a pane with its menu, buttons and actions. The rows below are filled by
    // position, and neighbouring fields share a type, so two swapped entries would compile and run
    // the wrong command.
    struct TColumn
    {
        TQuWebBrowser *Pane;
        QMenu *Menu;
        QToolButton *Clear, *Save, *Copy, *Cut, *Paste, *Undo, *Redo, *Print;
        QAction *MClear, *MSave, *MCopy, *MCut, *MPaste, *MUndo, *MRedo, *MPrint, *MSelectAll;
        bool Source;
    };
    const TColumn columns[] = {
        {quwbSrc, pmSrc, btnClearSrc, btnSaveSrc, btnCopySrc, btnCutSrc, btnPasteSrc, btnUndoSrc, btnRedoSrc,
            btnPrintSrc, mniClearSrc, mniSaveSrc, mniCopySrc, mniCutSrc, mniPasteSrc, mniUndoSrc, mniRedoSrc,
            mniPrintSrc, mniSelectAllSrc, true},
        {quwbDst, pmDst, btnClearDst, btnSaveDst, btnCopyDst, btnCutDst, btnPasteDst, btnUndoDst, btnRedoDst,
            btnPrintDst, mniClearDst, mniSaveDst, mniCopyDst, mniCutDst, mniPasteDst, mniUndoDst, mniRedoDst,
            mniPrintDst, mniSelectAllDst, false},
    };
    for (const TColumn &c : columns) {
        TQuWebBrowser *pane = c.Pane;
        const bool source = c.Source;
        // The pane and the flag are captured by value, because the row they come from is gone when
        // the button is clicked. Clearing the source also drops its HTML mark; clearing the result
        // leaves that mark alone.
        connect(c.Clear, &QToolButton::clicked, this, [this, pane, source] {
            if (source)
                FHtmlSource = false;
            pane->ClearDocument();
        });
        connect(c.Copy, &QToolButton::clicked, pane, &TQuWebBrowser::Copy);
        connect(c.Cut, &QToolButton::clicked, pane, &TQuWebBrowser::Cut);
        connect(c.Paste, &QToolButton::clicked, pane, &TQuWebBrowser::Paste);
        connect(c.Undo, &QToolButton::clicked, pane, &TQuWebBrowser::Undo);
        connect(c.Redo, &QToolButton::clicked, pane, &TQuWebBrowser::Redo);
        connect(c.Print, &QToolButton::clicked, pane, &TQuWebBrowser::Print);
        connect(c.Save, &QToolButton::clicked, this, [this, pane] { SavePane(pane); });

        // The menu entries act through their pane's tool button, whatever
        // state the button is in at the moment.
        const std::pair<QAction *, QToolButton *> entries[] = {{c.MClear, c.Clear}, {c.MCopy, c.Copy},
            {c.MCut, c.Cut}, {c.MPaste, c.Paste}, {c.MUndo, c.Undo}, {c.MRedo, c.Redo}, {c.MPrint, c.Print},
            {c.MSave, c.Save}};
        for (const auto &entry : entries) {
            // The signal is emitted directly because click() does nothing on a disabled button,
            // and a button's state may be older than the menu's, which is worked out as the menu
            // opens.
            QToolButton *button = entry.second;
            connect(entry.first, &QAction::triggered, button, [button] { Q_EMIT button->clicked(); });
        }
        connect(c.MSelectAll, &QAction::triggered, pane, &TQuWebBrowser::SelectAll);

        // The table is local to this method while the menu handler lives on, so the handler keeps
        // its own copy of the row.
        const TColumn column = c;
        // The state is taken from the pane at the moment the menu opens, so the entries fit the
        // pane as it is then, whatever happened since the last time.
        connect(c.Menu, &QMenu::aboutToShow, this, [column] {
            const TPaneMenuState s = PaneMenuState(*column.Pane);
            column.MRedo->setEnabled(s.Redo);
            column.MUndo->setEnabled(s.Undo);
            column.MCut->setEnabled(s.Cut);
            column.MCopy->setEnabled(s.Copy);
            column.MPaste->setEnabled(s.Paste);
            column.MClear->setEnabled(s.Clear);
            column.MSelectAll->setEnabled(s.SelectAll);
            column.MPrint->setEnabled(s.Print);
            column.MSave->setEnabled(s.Save);
        });
    }
    connect(btnOpenSrc, &QToolButton::clicked, this, &TFmTrans::btnOpenSrcClick);
    connect(mniOpenSrc, &QAction::triggered, btnOpenSrc, [this] { Q_EMIT btnOpenSrc->clicked(); });
    quwbSrc->OnDropFile = [this](
                              TQuWebBrowser *sender, const QString &file) { quwbSrcDropFile(sender, file); };
}

// ---------------------------------------------------------------- files

namespace {

// Filter numbers count from 1, so 1 is the text filter, and that is the number kept in the
// settings. Changing the order changes what a stored number selects.
const QStringList OpenFilters = {u"Text File (*.txt)"_s, u"Rich Text Format (*.wri *.rtf)"_s,
    u"HTML File (*.htm *.html)"_s, u"All Files (*)"_s};
// SavePane treats filter 1 as plain text and any other as HTML, so the text filter has to stay
// first here.
const QStringList SaveFilters = {u"Text File (*.txt)"_s, u"HTML File (*.htm *.html)"_s};

// The remembered folder and filter of a dialog, when the key has them.
void ReadDialogMemory(const QString &dirName, const QString &typeName, QString &folder, int &filterIndex)
{
    // The caller puts its defaults into folder and filterIndex beforehand. They stay as they are
    // when the key does not open or a value is absent, and each of the two is looked up
    // separately.
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(SettingsKeyPath, false))
        return;
    if (SettingExists(reg, dirName))
        folder = reg.ReadString(dirName);
    if (SettingExists(reg, typeName))
        filterIndex = reg.ReadInteger(typeName);
}

void WriteDialogMemory(
    const QString &dirName, const QString &typeName, const QString &fileName, int filterIndex)
{
    // Keeps the folder of the chosen file, not the file itself. The open or save is already done
    // by now, so a failure here is only reported to stderr and does not spoil it.
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey(SettingsKeyPath, true)) {
            reg.WriteString(dirName, FolderOf(fileName));
            reg.WriteInteger(typeName, filterIndex);
        }
    } catch (const ERegistryException &error) {
        ReportSettingsError(error);
    }
}

} // namespace

// Takes ownership and destroys the previous dialogs. The pointer must not be null, as the open and
// save commands use it without asking.
void TFmTrans::SetFileDialogs(std::unique_ptr<TFileDialogs> dialogs)
{
    FDialogs = std::move(dialogs);
}

// The folder and filter are remembered after the file has loaded. A cancelled dialog or a failed
// load therefore leaves the earlier choice in place.
void TFmTrans::btnOpenSrcClick()
{
    QString folder;
    int filterIndex = 1;
    ReadDialogMemory(u"SrcDir"_s, u"SrcType"_s, folder, filterIndex);
    const QString fileName = FDialogs->GetOpenFileName(this, folder, OpenFilters, filterIndex);
    if (fileName.isEmpty())
        return;
    if (!LoadSourceFile(fileName))
        return;
    WriteDialogMemory(u"SrcDir"_s, u"SrcType"_s, fileName, filterIndex);
}

// Returns true once the text is in the source pane. A missing file or a folder gives false with
// the pane untouched and no message; a file that cannot be read empties the pane, shows the error
// and gives false.
bool TFmTrans::LoadSourceFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir())
        return false;
    // HTML files become documents of their own once the pane has an HTML
    // view; until then they are loaded as plain text like any other file.
    FHtmlSource = false;
    QString error;
    const auto text = ReadSourceText(fileName, &error);
    if (!text) {
        quwbSrc->SetText(QString());
        ShowError(this, error);
        return false;
    }
    quwbSrc->SetText(*text);
    return true;
}

void TFmTrans::quwbSrcDropFile(TQuWebBrowser *, const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir())
        return;
    // A dropped file that cannot be read changes nothing and says nothing.
    FHtmlSource = false;
    // The error text is not asked for, and the pane is set only when reading worked, so the
    // present text survives a failed drop. LoadSourceFile, used by the open command, empties the
    // pane instead.
    if (const auto text = ReadSourceText(fileName))
        quwbSrc->SetText(*text);
}

// Serves the save commands of both panes, which therefore share one remembered folder and filter,
// kept apart from those of the open dialog.
void TFmTrans::SavePane(TQuWebBrowser *pane)
{
    QString folder;
    int filterIndex = 1;
    ReadDialogMemory(u"DstDir"_s, u"DstType"_s, folder, filterIndex);
    const QString fileName = FDialogs->GetSaveFileName(this, folder, SaveFilters, filterIndex);
    if (fileName.isEmpty())
        return;
    // The filter picked decides the format, not the file's extension: 1 writes the plain text, 2
    // the pane's HTML.
    const QString content = filterIndex == 1 ? pane->GetText() : pane->GetHTML();
    QString error;
    if (!SaveTextFile(fileName, content, &error)) {
        ShowError(this, error);
        return;
    }
    // Reached after a successful write only, so a failed save does not change the remembered
    // folder.
    WriteDialogMemory(u"DstDir"_s, u"DstType"_s, fileName, filterIndex);
}

// ---------------------------------------------------------------- commands

void TFmTrans::btnTransClick()
{
    // HTML documents get a command of their own once they can be opened;
    // until then every source is plain text.
    RunTextTranslation();
}

// Translates the whole source pane into the destination pane. It leaves early when a run is under
// way, when no usable language pair is chosen or when the source is blank; in these cases the
// destination text stays as it was.
void TFmTrans::RunTextTranslation()
{
    if (FBusy)
        return;
    quwbDst->setFocus();
    btnTrans->SetStatusDown(false);
    // Lets the focus change and the released button be painted before the longer work starts.
    QCoreApplication::processEvents();

    const int s = cbbSrc->currentIndex();
    const int d = cbbDst->currentIndex();
    // Entry 0 is allowed as source but not as target: source 0 with target 3 goes ahead, source 3
    // with target 0 stops here. An index of -1, meaning nothing chosen, stops on either side, and
    // the upper limits keep FLangs.At within the catalogue.
    if (s < 0 || d <= 0 || s >= FLangs.Size() || d >= FLangs.Size())
        return;
    // Stored before the text is looked at, so the pair is remembered even if there is nothing to
    // translate.
    StoreLastLanguages(s, d);

    if (TrimsToNothing(quwbSrc->GetText()))
        return;
    quwbDst->SetText(FWaitText);
    btnTrans->setEnabled(false);
    btnTrans2->setEnabled(false);
    FBusy = true;
    FClipArmed = false;
    // Undoes the busy state on each way out from here on, exceptions included. The guard runs when
    // the method ends, after the result has been shown and copied, so FClipArmed is still false
    // while the clipboard is being written.
    const auto idle = qScopeGuard([this] {
        FClipArmed = true;
        FBusy = false;
        btnTrans->setEnabled(true);
        btnTrans2->setEnabled(false); // its command is not built yet
        FEngine->Disconnect();
    });
    const QString text = quwbSrc->GetText();
    const QString result = FEngine->TranslateText(text, FLangs.At(s).Code, FLangs.At(d).Code);
    quwbDst->SetText(result);
    if (chkAutoCopy->isChecked())
        CopyTextToClipboard(result);
}

// Keeps positions in the language list, not language codes. They mean the same languages only as
// long as the list keeps its order, and SelectLastLanguages checks them against its length.
void TFmTrans::StoreLastLanguages(int src, int dst)
{
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey(SettingsKeyPath, true)) {
            reg.WriteInteger(u"LastSrc"_s, src);
            reg.WriteInteger(u"LastDst"_s, dst);
        }
    } catch (const ERegistryException &error) {
        ReportSettingsError(error);
    }
}

void TFmTrans::SelectLastLanguages()
{
    // With nothing stored both stay 0. RunTextTranslation refuses target 0, so on a first start
    // the user has to choose a target language before anything is translated.
    int src = 0, dst = 0;
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(SettingsKeyPath, true)) {
        src = ReadIntegerSetting(reg, u"LastSrc"_s);
        dst = ReadIntegerSetting(reg, u"LastDst"_s);
    }
    // An index past the catalogue selects nothing, and nothing translates
    // until a language is chosen.
    auto select = [this](TLangComboBox *picker, int index) {
        picker->setCurrentIndex(index >= 0 && index < picker->count() ? index : -1);
    };
    // One stored pair serves the text page and the Excel page alike; after this their pickers
    // change independently.
    select(cbbSrc, src);
    select(cbbSrc2, src);
    select(cbbDst, dst);
    select(cbbDst2, dst);
}

// Shared by both pages: the sender tells which pair of pickers is meant.
void TFmTrans::btnSwapClick(TQuSpeedButton *sender)
{
    sender->SetStatusDown(false);
    const bool text = sender == btnSwap;
    TLangComboBox *src = text ? cbbSrc : cbbSrc2;
    TLangComboBox *dst = text ? cbbDst : cbbDst2;
    // Source entry 0 is not swapped, because it would become the target and RunTextTranslation
    // accepts no target 0. A target of 0 may move to the source side. For example 3 and 5 become 5
    // and 3, while 0 and 5 stay as they are.
    if (src->currentIndex() <= 0 || dst->currentIndex() < 0)
        return;
    // The source index is held back, since the next line overwrites it.
    const int s = src->currentIndex();
    src->setCurrentIndex(dst->currentIndex());
    dst->setCurrentIndex(s);
    (text ? qupnlText : qupnlExcel)->setFocus();
}

// The three page commands work alike: release the other two page buttons, hide the other pages,
// show their own. The tool strip belongs to the text page and is shown or hidden with it, so a new
// page would have to be added to all three.
void TFmTrans::btnTextClick()
{
    btnExcel->SetStatusDown(false);
    btnOption->SetStatusDown(false);
    qupnlText->move(10, 65);
    qupnlExcel->hide();
    qupnlOption->hide();
    qupnlText->show();
    qupnlTool->show();
}

void TFmTrans::btnExcelClick()
{
    btnText->SetStatusDown(false);
    btnOption->SetStatusDown(false);
    qupnlExcel->move(10, 65);
    qupnlText->hide();
    qupnlTool->hide();
    qupnlOption->hide();
    qupnlExcel->show();
    repaint();
}

void TFmTrans::btnOptionClick()
{
    btnExcel->SetStatusDown(false);
    btnText->SetStatusDown(false);
    qupnlOption->move(10, 65);
    qupnlExcel->hide();
    qupnlText->hide();
    qupnlTool->hide();
    // Reads the stored options again before the page appears, so it opens with the saved values
    // and drops edits that were not saved.
    LoadSaveOptions(true, false, false);
    qupnlOption->show();
}

void TFmTrans::mniOntop1Click()
{
    // Changing a window flag makes Qt hide the window and may move it. The bounds and visibility
    // are noted first and put back afterwards, and a window that was hidden in the tray stays
    // hidden.
    const QRect bounds = geometry();
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, mniOntop1->isChecked());
    setGeometry(bounds);
    if (visible)
        show();
}

void TFmTrans::btnMinClick()
{
    showMinimized();
}

// With the option on, the window is just hidden and the program goes on; a click on the tray icon
// brings it back. Otherwise this ends the program.
void TFmTrans::btnCloseClick()
{
    if (chkMin->isChecked())
        hide();
    else
        mniQuit1Click();
}

// quit() asks the event loop to end and returns. The settings are written later, in the
// destructor, so they are not saved here.
void TFmTrans::mniQuit1Click()
{
    FEngine->Terminate();
    QCoreApplication::quit();
}

void TFmTrans::mniWebsite1Click()
{
    QString address = DefaultWebsite;
    TRegistry reg;
    // The type is checked before reading, so a value that is absent or not a string leaves the
    // built-in address in use.
    if (reg.OpenKey(SettingsKeyPath + u'\\' + LinksKeyName, false) && reg.GetDataType(u"Website"_s) == REG_SZ)
        address = reg.ReadString(u"Website"_s);
    // Strict parsing makes a malformed address invalid instead of mending it, and then nothing is
    // opened. QUrl turns the scheme into lower case, so the comparison below also accepts one
    // written in capitals.
    const QUrl url(address, QUrl::StrictMode);
    // Only web addresses are opened: the value is outside input.
    if (url.isValid() && (url.scheme() == u"https"_s || url.scheme() == u"http"_s))
        QDesktopServices::openUrl(url);
}

void TFmTrans::mniAbout1Click()
{
    // exec() keeps the event loop running until the box is closed, so the menu could be used again
    // meanwhile. The entry is disabled for that time to keep a second call out.
    mniAbout1->setEnabled(false);
    if (!FTranslatorCredit.isEmpty())
        FmAbout->SetCredit(FTranslatorCredit);
    FmAbout->adjustSize();
    FmAbout->setFixedSize(319, 164);
    // Centres the box on the window: at 319 by 164 its corner lies 159 left of and 82 above the
    // window's centre. The size has to be fixed before this line.
    FmAbout->move(geometry().center() - QPoint(FmAbout->width() / 2, FmAbout->height() / 2));
    FmAbout->exec();
    mniAbout1->setEnabled(true);
}

void TFmTrans::tmrOfficeTimer()
{
    QPalette palette = lblCap->palette();
    if (FBusy) {
        // While busy, two ticks out of three are red: ticks 1 and 2 red, tick 3 in the skin's
        // colour, then again. At 300 ms a tick, one round takes about 0.9 seconds.
        ++FOfficeTicks;
        palette.setColor(
            QPalette::WindowText, FOfficeTicks % 3 == 0 ? CurrentSkin().CaptionText : QColor(Qt::red));
    } else {
        palette.setColor(QPalette::WindowText, CurrentSkin().CaptionText);
        // The count starts afresh, so the next translation begins with red on its first tick.
        FOfficeTicks = 0;
    }
    lblCap->setPalette(palette);
}

// Brings the pane tool buttons in line with what their panes allow at present. It runs each time
// the event loop is about to wait, so it has to stay short and must not post events of its own, or
// the loop would find no rest. The open button is not in the list and keeps its state.
void TFmTrans::AppIdle()
{
    const TPaneToolState src = PaneToolState(*quwbSrc);
    const TPaneToolState dst = PaneToolState(*quwbDst);
    // A button that carries this property as true is passed over and keeps whatever state it was
    // given.
    auto set = [](QToolButton *button, bool enabled) {
        if (!button->property("quilloryUnavailable").toBool())
            button->setEnabled(enabled);
    };
    set(btnClearSrc, src.Clear);
    set(btnClearDst, dst.Clear);
    set(btnSaveSrc, src.Save);
    set(btnSaveDst, dst.Save);
    set(btnCopySrc, src.Copy);
    set(btnCopyDst, dst.Copy);
    set(btnCutSrc, src.Cut);
    set(btnCutDst, dst.Cut);
    set(btnPasteSrc, src.Paste);
    set(btnPasteDst, dst.Paste);
    set(btnUndoSrc, src.Undo);
    set(btnUndoDst, dst.Undo);
    set(btnRedoSrc, src.Redo);
    set(btnRedoDst, dst.Redo);
    set(btnPrintSrc, src.Print);
    set(btnPrintDst, dst.Print);
}

// ---------------------------------------------------------------- settings

void TFmTrans::LoadSaveSettings(bool load)
{
    // Both directions live here so that the value names stand together: each name read in the
    // first branch has its match in the second. The constructor loads and the destructor saves.
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (!reg.OpenKey(SettingsKeyPath, true))
            return;
        if (load) {
            // The two radio buttons exclude each other: checking one clears the other.
            auto setByColumns = [this](bool columns) { (columns ? rbCol : rbRow)->setChecked(true); };
            // Defaults come first, and a stored value then replaces them where there is one. A
            // value absent from the settings thus means off for the two boxes and columns for the
            // radio buttons.
            chkWatch->setChecked(false);
            chkAutoCopy->setChecked(false);
            setByColumns(true);
            if (SettingExists(reg, u"Watch"_s))
                chkWatch->setChecked(reg.ReadBool(u"Watch"_s));
            if (SettingExists(reg, u"CopyBack"_s))
                chkAutoCopy->setChecked(reg.ReadBool(u"CopyBack"_s));
            if (SettingExists(reg, u"TransCol"_s))
                setByColumns(reg.ReadBool(u"TransCol"_s));
            if (SettingExists(reg, u"AsComment"_s))
                chkComment->setChecked(reg.ReadBool(u"AsComment"_s));
            // Needed because clearing a box that is already clear sends no signal. On a first
            // start, or with a stored false, chkComment never toggles, so its handler does not
            // turn chkReplace on and both would stay off.
            if (!chkComment->isChecked())
                chkReplace->setChecked(true);
            if (SettingExists(reg, u"Backup"_s))
                chkBackup->setChecked(reg.ReadBool(u"Backup"_s));
            // An absent value counts as 0, and a number without a case, such as 7, also ends in
            // blue. trigger() sets the check mark and runs ApplySkin, so the colours are in place
            // when loading ends.
            switch (SettingExists(reg, u"Skin"_s) ? reg.ReadInteger(u"Skin"_s) : 0) {
            case 1:
                mniPink1->trigger();
                break;
            case 2:
                mniOrange1->trigger();
                break;
            case 3:
                mniGreen1->trigger();
                break;
            default:
                mniBlue1->trigger();
                break;
            }
            LoadLanguageData();
        } else {
            reg.WriteBool(u"Watch"_s, chkWatch->isChecked());
            reg.WriteBool(u"CopyBack"_s, chkAutoCopy->isChecked());
            reg.WriteBool(u"TransCol"_s, rbCol->isChecked());
            reg.WriteBool(u"AsComment"_s, chkComment->isChecked());
            reg.WriteBool(u"Backup"_s, chkBackup->isChecked());
            // Same order as the cases above, since the index found here is the number they read.
            // The action group allows one checked entry, so the search ends at the first.
            const QAction *skins[] = {mniBlue1, mniPink1, mniOrange1, mniGreen1};
            for (int i = 0; i < SkinCount; ++i) {
                if (skins[i]->isChecked()) {
                    reg.WriteInteger(u"Skin"_s, i);
                    break;
                }
            }
        }
    } catch (const ERegistryException &error) {
        ReportSettingsError(error);
    }
}

void TFmTrans::LoadSaveOptions(bool load, bool, bool)
{
    // The start-at-login entry and the hotkey registration around these
    // values come with the hotkeys.
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (!reg.OpenKey(SettingsKeyPath, true))
            return;
        if (load) {
            // An absent value means off, while the text mode further down is on unless the
            // settings say otherwise.
            chkMin->setChecked(SettingExists(reg, u"MinClose"_s) && reg.ReadBool(u"MinClose"_s));
            edtHotkeyShow->setText(u"None"_s);
            if (SettingExists(reg, HotkeyShowPresenceName))
                edtHotkeyShow->setText(reg.ReadString(HotKeyShowName));
            edtHotkeyTrans->setText(u"None"_s);
            if (SettingExists(reg, u"HotkeyTrans"_s))
                edtHotkeyTrans->setText(reg.ReadString(u"HotkeyTrans"_s));
            chkTextMode->setChecked(true);
            if (SettingExists(reg, u"HtmlToText"_s))
                chkTextMode->setChecked(reg.ReadBool(u"HtmlToText"_s));
        } else {
            reg.WriteBool(u"MinClose"_s, chkMin->isChecked());
            reg.WriteBool(u"HtmlToText"_s, chkTextMode->isChecked());
            reg.WriteString(HotKeyShowName, edtHotkeyShow->text());
            reg.WriteString(u"HotkeyTrans"_s, edtHotkeyTrans->text());
        }
    } catch (const ERegistryException &error) {
        ReportSettingsError(error);
    }
}

void TFmTrans::LoadLanguageData()
{
    // The leading :: calls the free function. Without it the name would mean this method, which
    // hides the function inside the class.
    const auto lines = ::LoadLanguageData(LangIdText(SystemDefaultLangId()));
    // Without language data the built-in English captions stay, and the catalogue and pickers are
    // left as they were.
    if (!lines)
        return;
    ApplyLanguageSection(TLanguageSection(*lines));
}

// Takes over a language section: first the credit line and the language catalogue, then the
// captions by way of a table of keys and setters. Emptying the pickers loses their selection,
// which is why the constructor calls SelectLastLanguages later.
void TFmTrans::ApplyLanguageSection(const TLanguageSection &section)
{
    // The pickers are emptied before the catalogue changes and then pointed at the new one. All
    // four share the one FLangs member.
    for (TLangComboBox *picker : {cbbSrc, cbbDst, cbbSrc2, cbbDst2})
        picker->clear();

    FTranslatorCredit = section.TranslatorCredit();

    FLangs.SetLanguages(FillCatalogue(section));
    for (TLangComboBox *picker : {cbbSrc, cbbSrc2, cbbDst, cbbDst2})
        picker->SetLanguages(&FLangs);

    // Each row sets its target when the section gives the key; copy rows
    // (no key) always run.
    using TSet = std::function<void(const QString &)>;
    // These helpers wrap the different ways to set a text into one function type, so that a single
    // table can hold them all. The generic one fits labels, check boxes, radio buttons and menu
    // actions, which all have setText.
    auto caption = [](TQuSpeedButton *b) { return TSet([b](const QString &v) { b->SetCaption(v); }); };
    auto text = [](auto *w) { return TSet([w](const QString &v) { w->setText(v); }); };
    auto hint = [](QWidget *w) { return TSet([w](const QString &v) { w->setToolTip(v); }); };
    // Captures the member by reference, so the value is written into the window's own field and
    // not into a copy.
    auto field = [](QString &f) { return TSet([&f](const QString &v) { f = v; }); };
    auto copy = [](std::function<void()> f) { return TSet([f](const QString &) { f(); }); };
    // The rows run from top to bottom, and the copy rows read what earlier rows have set:
    // btnTrans2 takes its caption after BTN_TRANS has been applied. A copy row moved above its
    // source would pick up the old text. Keys may occur twice, as the MENU_ keys do for the two
    // pane menus.
    const std::pair<const char16_t *, TSet> rows[] = {
        {u"BTN_TEXT", caption(btnText)},
        {u"BTN_EXCEL", caption(btnExcel)},
        {u"BTN_OPTION", caption(btnOption)},
        {u"BTN_TRANS", caption(btnTrans)},
        {u"BTN_SAVE", caption(btnSave)},
        {nullptr, copy([this] { btnTrans2->SetCaption(btnTrans->Caption()); })},
        {u"BTN_SWAP", hint(btnSwap)},
        {u"BTN_CLOSE", hint(btnClose)},
        {u"BTN_MIN", hint(btnMin)},
        {u"BTN_MAX", hint(btnMax)},
        {u"CHK_WATCH", text(chkWatch)},
        {u"CHK_COPY", text(chkAutoCopy)},
        {u"LBL_BOOK", text(lblBook)},
        {u"LBL_SHEET", text(lblSheet)},
        {u"RB_COL", text(rbCol)},
        {u"RB_ROW", text(rbRow)},
        {u"CHK_CMT", text(chkComment)},
        {u"CHK_REPLACE", text(chkReplace)},
        {u"CHK_BACKUP", text(chkBackup)},
        {u"CHK_AUTORUN", text(chkAutoRun)},
        {u"CHK_MINCLOSE", text(chkMin)},
        {u"CHK_TEXTMODE", text(chkTextMode)},
        {u"LBL_SHOW", text(lblShow)},
        {u"LBL_TRANS", text(lblTrans)},
        {u"LBL_IE_BTN", text(lblIEBtn)},
        {u"LBL_IE_MENU", text(lblIEMenu)},
        {u"EDT_HOTKEY", hint(edtHotkeyTrans)},
        {nullptr, copy([this] { edtHotkeyShow->setToolTip(edtHotkeyTrans->toolTip()); })},
        {u"BTN_IE_ADD", caption(btnIEAdd)},
        {nullptr, copy([this] { btnIEAdd2->SetCaption(btnIEAdd->Caption()); })},
        {u"BTN_IE_DEL", caption(btnIEDel)},
        {nullptr, copy([this] { btnIEDel2->SetCaption(btnIEDel->Caption()); })},
        {u"MENU_ABOUT", text(mniAbout1)},
        {u"MENU_TOP", text(mniOntop1)},
        {u"MENU_BLUE", text(mniBlue1)},
        {u"MENU_PINK", text(mniPink1)},
        {u"MENU_ORANGE", text(mniOrange1)},
        {u"MENU_GREEN", text(mniGreen1)},
        {u"MENU_WEB", text(mniWebsite1)},
        {u"MENU_EXIT", text(mniQuit1)},
        {u"MENU_MORE", text(mniNoLang)},
        {nullptr, copy([this, &section] { mniLanguage1->setTitle(section.MenuLanguageCaption()); })},
        {u"MENU_OPEN", text(mniOpenSrc)},
        {u"MENU_SAVE", text(mniSaveSrc)},
        {u"MENU_PRINT", text(mniPrintSrc)},
        {u"MENU_REDO", text(mniRedoSrc)},
        {u"MENU_UNDO", text(mniUndoSrc)},
        {u"MENU_CUT", text(mniCutSrc)},
        {u"MENU_COPY", text(mniCopySrc)},
        {u"MENU_PASTE", text(mniPasteSrc)},
        {u"MENU_CLEAR", text(mniClearSrc)},
        {u"MENU_SELALL", text(mniSelectAllSrc)},
        {u"MENU_SAVE", text(mniSaveDst)},
        {u"MENU_PRINT", text(mniPrintDst)},
        {u"MENU_REDO", text(mniRedoDst)},
        {u"MENU_UNDO", text(mniUndoDst)},
        {u"MENU_CUT", text(mniCutDst)},
        {u"MENU_COPY", text(mniCopyDst)},
        {u"MENU_PASTE", text(mniPasteDst)},
        {u"MENU_CLEAR", text(mniClearDst)},
        {u"MENU_SELALL", text(mniSelectAllDst)},
        {nullptr, copy([this] {
             // Tool tips of the source buttons come from the menu texts, so this row stands after
             // the MENU_ rows.
             const std::pair<QToolButton *, QAction *> pairs[] = {{btnOpenSrc, mniOpenSrc},
                 {btnSaveSrc, mniSaveSrc}, {btnClearSrc, mniClearSrc}, {btnCopySrc, mniCopySrc},
                 {btnCutSrc, mniCutSrc}, {btnPasteSrc, mniPasteSrc}, {btnRedoSrc, mniRedoSrc},
                 {btnUndoSrc, mniUndoSrc}, {btnPrintSrc, mniPrintSrc}};
             for (const auto &[button, action] : pairs)
                 button->setToolTip(action->text());
         })},
        {nullptr, copy([this] {
             // Takes the tips that the row before has just given to the source buttons, so it has
             // to follow that row.
             const std::pair<QToolButton *, QToolButton *> pairs[] = {{btnSaveDst, btnSaveSrc},
                 {btnClearDst, btnClearSrc}, {btnCopyDst, btnCopySrc}, {btnCutDst, btnCutSrc},
                 {btnPasteDst, btnPasteSrc}, {btnRedoDst, btnRedoSrc}, {btnUndoDst, btnUndoSrc},
                 {btnPrintDst, btnPrintSrc}};
             for (const auto &[dst, src] : pairs)
                 dst->setToolTip(src->toolTip());
         })},
        {u"MSG_HOTKEY", field(FMsgHotkey)},
        {u"MSG_WAIT", field(FWaitText)},
        {u"MENU_IE_OPTION", field(FIEOptionCaption)},
        {u"MENU_IE_TRANS", field(FIETransCaption)},
        {u"LBL_ABOUT", copy([this, &section] { FmAbout->SetAboutWord(section.Value(u"LBL_ABOUT"_s)); })},
        {u"BTN_OK", caption(FmAbout->btnOk)},
    };
    for (const auto &[key, set] : rows) {
        if (!key) {
            set(QString());
            continue;
        }
        // An empty value counts the same as an absent key: the setter is skipped and the present
        // caption stays.
        const QString value = section.Value(QString::fromUtf16(key));
        if (!value.isEmpty())
            set(value);
    }
    // Comes after the rows because LBL_ABOUT gives the about box its word there.
    FmAbout->ComposeTitle();
}

// ---------------------------------------------------------------- look

void TFmTrans::ApplySkin(int index)
{
    // Has to come first: the colours and backgrounds below are taken from CurrentSkin(), which
    // would otherwise still give the old scheme.
    SelectSkin(quint8(index));
    for (TQuSpeedButton *button : {btnText, btnExcel, btnOption, btnSwap, btnSwap2, btnTrans, btnTrans2,
             btnSave, btnIEAdd, btnIEDel, btnIEAdd2, btnIEDel2})
        SetButtonColors(button, CurrentSkin().ButtonColors);
    QPalette palette = lblCap->palette();
    palette.setColor(QPalette::WindowText, CurrentSkin().CaptionText);
    lblCap->setPalette(palette);
    SetButtonColors(FmAbout->btnOk, CurrentSkin().ButtonColors);
    FmAbout->RebuildBackground();
    // Rebuilt at the present size before the updates below are requested, so the window and its
    // panels paint from the new picture.
    BuildBackground(FBackground, width(), height());
    for (TSkinedObj *skin : std::as_const(FSkins))
        if (skin->Control())
            skin->Control()->update();
    qupnlText->update();
    qupnlExcel->update();
    qupnlOption->update();
    update();
}

// Lays out whatever depends on the window size. At 800 by 600 the close button goes to x 778 and
// the others to 762 and 746; the text page becomes 780 by 534 and the tool strip, starting at 424,
// gets 366. The remaining controls are placed from the text page, so its size has to be set before
// theirs.
void TFmTrans::FormResize()
{
    const int cw = width();
    const int ch = height();
    BuildBackground(FBackground, cw, ch);
    btnClose->move(cw - 22, btnClose->y());
    btnMax->move(btnClose->x() - 16, btnMax->y());
    btnMin->move(btnMax->x() - 16, btnMin->y());
    qupnlText->resize(cw - 2 * qupnlText->x(), ch - qupnlText->y() - 1);
    // The lower limit of 0 keeps the width from going negative when the text page ends left of the
    // strip's start.
    qupnlTool->resize(std::max(0, qupnlText->x() + qupnlText->width() - qupnlTool->x()), qupnlTool->height());
    // 56 pixels are set aside for the language row and the check boxes, and the panes share the
    // rest. On a page 534 high each pane gets 239; the row stands at 244, the lower pane at 269
    // and the boxes at 513. An odd remainder widens the gap above the lower pane by one pixel.
    const int h = (qupnlText->height() - 56) / 2;
    qupnlDst->resize(qupnlText->width() - 1, h);
    qupnlSrc->resize(qupnlText->width() - 1, h);
    qupnlDst->move(qupnlDst->x(), qupnlText->height() - 26 - qupnlDst->height());
    const int row = qupnlSrc->y() + qupnlSrc->height() + 5;
    // Only the y changes; the x given when the controls were made is kept.
    for (QWidget *w : std::initializer_list<QWidget *> {cbbSrc, btnSwap, cbbDst, btnTrans, btnClearDst,
             btnSaveDst, btnCopyDst, btnCutDst, btnPasteDst, btnUndoDst, btnRedoDst, btnPrintDst})
        w->move(w->x(), row);
    chkWatch->move(chkWatch->x(), qupnlDst->y() + qupnlDst->height() + 5);
    chkAutoCopy->move(chkAutoCopy->x(), chkWatch->y());
    update();
}

void TFmTrans::qupnlTextPaint(TQuPaintPanel *sender, QPainter &canvas)
{
    // Shifts the picture back by the panel's own position, so it continues the window's background
    // without a seam. For a panel at 10, 65 its top left pixel shows picture point 10, 65. This
    // holds because the page panels are direct children of the window.
    canvas.drawImage(-sender->x(), -sender->y(), FBackground);
    if (sender == qupnlExcel || sender == qupnlOption) {
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(CurrentSkin().PageFrame);
        // A one-pixel outline reaches one pixel beyond the width and height given, so both are
        // reduced by 1 to keep the right and lower edges inside the panel.
        canvas.drawRect(0, 0, sender->width() - 1, sender->height() - 1);
    }
}

void TFmTrans::paintEvent(QPaintEvent *)
{
    QPainter(this).drawImage(0, 0, FBackground);
}

void TFmTrans::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

// ---------------------------------------------------------------- chrome

void TFmTrans::ClearSpeedButtonHover()
{
    // The search goes through all levels, so buttons on the pages are found as well as those in
    // the title. A button that still believes the pointer is over it gets a leave event and drops
    // its highlight. sendEvent delivers at once, which is why the event can live on the stack.
    const QList<TQuSpeedButton *> buttons = findChildren<TQuSpeedButton *>();
    for (TQuSpeedButton *button : buttons) {
        if (button->MouseIn()) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(button, &leave);
        }
    }
}

// FResizeZone was set by the last move over the form and decides what a left press does: outside
// the zones it moves the window, inside one it starts resizing. A maximised window does neither,
// but the right-click menu still opens.
void TFmTrans::FormMouseDown(Qt::MouseButton button, QPoint, QPoint globalPos)
{
    if (button == Qt::LeftButton && !FMaximized && FResizeZone == TResizeZone::rzNone) {
        // The window system moves the window where it can; elsewhere (and
        // without a window manager) we follow the pointer ourselves.
        if (!(windowHandle() && windowHandle()->startSystemMove())) {
            FMovingByHand = true;
            // The distance from the window's corner to the pointer. With the pointer at 500, 300
            // and the window at 400, 250 it is 100, 50; when the pointer reaches 520, 310 the
            // window goes to 420, 260 and the grabbed point stays under it.
            FMoveOffset = globalPos - pos();
        }
    } else if (button == Qt::LeftButton && !FMaximized) {
        FResizing = true;
        // Sizes are worked out from these starting values and not from the previous step, so
        // limits met on the way do not add up to an offset from the pointer.
        FResizeStart = geometry();
        FResizeOrigin = globalPos;
    } else if (button == Qt::RightButton) {
        pmTrans->popup(globalPos);
    }
}

// One state applies at a time, tested in this order: maximised does nothing more, a move by hand
// follows the pointer, no resize in progress updates the zone and cursor, and the rest resizes.
// The zone is not looked up again during a resize, so the edge first grabbed stays in hand.
void TFmTrans::FormMouseMove(QPoint clientPos, QPoint globalPos)
{
    ClearSpeedButtonHover();
    if (FMaximized)
        return;
    if (FMovingByHand) {
        move(globalPos - FMoveOffset);
        return;
    }
    if (!FResizing) {
        FResizeZone = ResizeZoneAt(clientPos.x(), clientPos.y(), width(), height());
        setCursor(ZoneCursor(FResizeZone));
        return;
    }
    if (FResizeZone == TResizeZone::rzNone)
        return;
    const QPoint delta = globalPos - FResizeOrigin;
    const QRect bounds = ResizedBounds(FResizeZone, FResizeStart, delta.x(), delta.y());
    // Skipping unchanged bounds saves a layout, and with it a new background, for moves that alter
    // nothing, for example along an edge.
    if (bounds != geometry())
        setGeometry(bounds);
}

// Ends both kinds of drag. The zone is cleared as well, so the next press resizes only after a
// move over the form has found a zone again.
void TFmTrans::FormMouseUp()
{
    FResizing = false;
    FResizeZone = TResizeZone::rzNone;
    FMovingByHand = false;
}

void TFmTrans::FormDblClick(QPoint clientPos)
{
    // Counts the strip from the window's top down to the caption's lower edge, over the full
    // width: the caption is at y 4 and 19 high, so rows 0 to 22 belong to it.
    if (clientPos.y() < lblCap->y() + lblCap->height())
        btnMax->Click();
}

// Maximising is done by hand through the geometry, and FMaximized is the record of it that the
// mouse methods check. The bounds are saved only on the way up, so restoring gives back the size
// from before.
void TFmTrans::btnMaxClick()
{
    if (!FMaximized) {
        FSavedBounds = geometry();
        // The work area, at its own origin, so no panel is covered.
        const QScreen *target = screen() ? screen() : QGuiApplication::primaryScreen();
        setGeometry(target->availableGeometry());
        FMaximized = true;
    } else {
        FMaximized = false;
        setGeometry(FSavedBounds);
    }
}

void TFmTrans::mousePressEvent(QMouseEvent *event)
{
    FormMouseDown(event->button(), event->position().toPoint(), event->globalPosition().toPoint());
}

void TFmTrans::mouseMoveEvent(QMouseEvent *event)
{
    FormMouseMove(event->position().toPoint(), event->globalPosition().toPoint());
}

void TFmTrans::mouseReleaseEvent(QMouseEvent *)
{
    FormMouseUp();
}

void TFmTrans::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FormDblClick(event->position().toPoint());
}

bool TFmTrans::eventFilter(QObject *watched, QEvent *event)
{
    // The bare surfaces act as the form does.
    auto *widget = qobject_cast<QWidget *>(watched);
    // Only widgets stand in for the form; events of other objects pass through.
    if (!widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        // The event's own position is relative to the child, while zones and the title strip are
        // measured in the window, hence the way through global coordinates.
        FormMouseDown(mouse->button(), mapFromGlobal(global), global);
        // The event ends here. Passed on, a press that the label or panel ignores would climb to
        // the window, and FormMouseDown would run a second time.
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        // Qt sends the moves of a held button to the widget that was pressed, so a drag begun on a
        // panel or label has to be carried on from here. Without a drag, moves over the text page
        // or tool strip just clear stale highlights.
        if (FMovingByHand || FResizing)
            FormMouseMove(mapFromGlobal(global), global);
        else if (widget == qupnlText || widget == qupnlTool)
            ClearSpeedButtonHover();
        return false;
    }
    case QEvent::MouseButtonRelease:
        FormMouseUp();
        return false;
    case QEvent::MouseButtonDblClick:
        // Of the watched widgets only the caption lies in the title strip, so a double click on
        // another one goes its normal way.
        if (watched == lblCap) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            FormDblClick(mapFromGlobal(mouse->globalPosition().toPoint()));
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TFmTrans::closeEvent(QCloseEvent *event)
{
    // Closing from the window system is the close button.
    if (chkMin->isChecked()) {
        // An ignored close event keeps the window alive, and hiding it leaves the program
        // reachable through the tray icon.
        event->ignore();
        hide();
        return;
    }
    event->accept();
    mniQuit1Click();
}
