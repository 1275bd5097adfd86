#include "window/FmTrans.h"

#include "apertium/ApertiumPipeline.h"
#include "browser/BrowserChanges.h"
#include "engine/TranslationController.h"
#include "history/History.h"
#include "history/HistoryDatabase.h"
#include "languages/LanguageCatalogue.h"
#include "look/BalloonTip.h"
#include "look/FmAbout.h"
#include "look/Gradient.h"
#include "look/LanguagePicker.h"
#include "look/NewControl.h"
#include "look/QuPanel.h"
#include "look/QuSpeedButton.h"
#include "look/QuSysTray.h"
#include "look/SkinColors.h"
#include "look/SkinnedControls.h"
#include "look/TextKeys.h"
#include "look/WindowChrome.h"
#include "options/Settings.h"
#include "options/StoreEvents.h"
#include "pages/history/HistoryPage.h"
#include "pages/options/OptionsPage.h"
#include "pages/spreadsheet/SpreadsheetPage.h"
#include "pages/text/TextPage.h"
#include "panes/DocumentPane.h"
#include "platform/ErrorReport.h"
#include "platform/HotkeyText.h"
#include "platform/gui/GlobalHotkeys.h"
#include "platform/gui/GuiBackends.h"
#include "platform/gui/HotkeyRegistration.h"
#include "screenarea/ScreenAreaReader.h"
#include "window/SelectionTranslation.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The size of the window at its first start: the source pane's whole tool
// strip shows from a client width of 686.
constexpr int FirstClientWidth = 700;
constexpr int FirstClientHeight = 600;
// From the first paint to the part of the start that can wait.
constexpr int FinishStartDelayMs = 200;

QFont PixelFont(int pixels, bool bold = false)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A button of the title band, which paints its glyph in the scheme's
// colour, one pixel lower while the pointer is over it in the active window.
class TTitleButton : public TQuSpeedButton
{
public:
    enum class TGlyph
    {
        Min,
        Max,
        Close,
    };

    TTitleButton(TGlyph glyph, QWidget *parent)
        : TQuSpeedButton(parent)
        , FGlyph(glyph)
    { }

protected:
    void DrawFace(QPainter &p) override
    {
        const int s = MouseIn() && isActiveWindow() ? 1 : 0;
        const int w = width(), h = height();
        p.setPen(QPen(CurrentSkin().TitleGlyph, 1));
        switch (FGlyph) {
        case TGlyph::Min: {
            const int y = (h - this->y()) / 2 + 4 + s;
            DrawLineExcludingEnd(p, {2, y}, {w - 2, y});
            DrawLineExcludingEnd(p, {2, y + 1}, {w - 2, y + 1});
            break;
        }
        case TGlyph::Max:
            DrawLineExcludingEnd(p, {2, 2 + s}, {2, h - 2 + s});
            DrawLineExcludingEnd(p, {2, h - 2 + s}, {w - 2, h - 2 + s});
            DrawLineExcludingEnd(p, {w - 2, h - 2 + s}, {w - 2, 2 + s});
            // The top edge, twice as thick.
            DrawLineExcludingEnd(p, {w - 2, 2 + s}, {2, 2 + s});
            DrawLineExcludingEnd(p, {w - 2, 3 + s}, {2, 3 + s});
            break;
        case TGlyph::Close:
            for (int t = 0; t < 2; ++t) {
                DrawLineExcludingEnd(p, {2 + t, 2 + s}, {w - 2 + t, h - 2 + s});
                DrawLineExcludingEnd(p, {w - 2 - t, 2 + s}, {2 - t, h - 2 + s});
            }
            break;
        }
        if (HasKeyboardFocus(this))
            DrawFocusMark(p, rect().adjusted(1, 1, -1, -1), palette().color(QPalette::WindowText));
    }

private:
    TGlyph FGlyph;
};

} // namespace

TFmTrans::TFmTrans(bool startHidden, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , FController(new TTranslationController(this))
    , FChrome(new TWindowChrome(this))
{
    setWindowTitle(ProductName);
    setMinimumSize(MinClientWidth, MinClientHeight);
    resize(MinClientWidth, MinClientHeight);

    // Saves made from here on, also those that waited for another copy's
    // lock, may keep a damaged store file aside; the store says so from
    // whichever thread saved, and the window tells the user after the save.
    connect(&TStoreEvents::Instance(), &TStoreEvents::damagedCopyKept, this, &TFmTrans::ShowDamagedCopies,
        Qt::QueuedConnection);

    QString error;
    if (!FOptions.Load(TOptions::TLoadMode::CreateKey, &error))
        ReportError(error);
    // A service setting that cannot be used stops Translate; nothing falls
    // back to the default service behind the user's back.
    TServiceSettings service;
    const QString serviceRefusal = FOptions.ServiceWithEnvironment(service);
    FController->ApplySettings(service);
    // Every translation is kept, and earlier ones reused, through the
    // history on its own thread.
    if (const QString file = HistoryFileToUse(); !file.isEmpty()) {
        FHistory = new THistory(file, this);
        FHistory->SetKeep(FOptions.historyKeep);
        FHistory->SetReuse(FOptions.historyReuse);
        FHistory->SetMaxEntries(FOptions.historyMaxEntries);
        connect(FHistory, &THistory::damaged, this, &TFmTrans::ShowHistoryDamaged);
        FController->SetHistory(FHistory);
    }

    FMsgHotkey = u"This hotkey key maybe occupied by another program"_s;
    FIEOptionCaption = u"Options of Quillory"_s;
    FIETransCaption = u"Translate by Quillory"_s;

    CreateMenus();
    CreateTitleBand();
    CreatePageButtons();
    qupnlTool = NewPagePanel(new TQuPaintPanel(this));
    qupnlTool->setObjectName(u"qupnlTool"_s);
    qupnlTool->setGeometry(424, 38, 0, 25);
    FTextPage = new TTextPage(FController, &FOptions, &FLangs, this);
    FTextPage->SetServiceRefusal(serviceRefusal);
    RefreshReach();
    for (TLangComboBox *picker : {FTextPage->Languages()->Source(), FTextPage->Languages()->Destination()})
        connect(picker, &QComboBox::currentIndexChanged, this, &TFmTrans::PrepareEngine);
    NewPagePanel(FTextPage)->move(10, 65);
    FTextPage->SourceTools()->setParent(qupnlTool);
    FTextPage->SourceTools()->move(-2, 1);
    FChrome->SetMenu(pmTrans);

    // The title blinks while a translation runs, and only then does the
    // timer tick.
    tmrBusyTitle = new QTimer(this);
    tmrBusyTitle->setObjectName(u"tmrBusyTitle"_s);
    tmrBusyTitle->setInterval(300);
    connect(tmrBusyTitle, &QTimer::timeout, this, &TFmTrans::BlinkBusyTitle);
    connect(FController, &TTranslationController::busyChanged, this, &TFmTrans::ControllerBusyChanged);
    FShowMainForm = !startHidden;
    lblCap->setText(ProductName + u' ' + ProductVersion);
    lblCap->adjustSize();
    lblCap->resize(lblCap->width(), 19);
    btnText->Click();

    FollowScheme(this);
    LoadSettings();
    QList<QWidget *> panes;
    for (TQuWebBrowser *pane : findChildren<TQuWebBrowser *>())
        panes.append(pane);
    AttachSkins(FSkins, &FBackground, this, panes);
    // A stored code names the language whatever the catalogue's order.
    const int sourceByCode = FLangs.IndexOfCode(FOptions.lastSourceCode);
    const int destinationByCode = FLangs.IndexOfCode(FOptions.lastDestinationCode);
    FStartSource = sourceByCode >= 0 ? sourceByCode : FOptions.lastSource;
    FStartDestination = destinationByCode >= 0 ? destinationByCode : FOptions.lastDestination;
    // On the first start the first click translates into the user's language.
    if (!FOptions.lastDestinationStored)
        FStartDestination = SystemLanguageEntry(FLangs.Languages());
    FTextPage->Languages()->Select(FStartSource, FStartDestination);
    FTextPage->SetWatchBlocker([this] { return FmAbout && FmAbout->isVisible(); });

    // F5 and Ctrl+Enter translate on the page shown, as the translate
    // hotkey does; the keyboard starts in the source pane.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Return),
             QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &TFmTrans::HotkeyTranslate);
    }
    FTextPage->FocusSource();

    FHotkeys = CreateGlobalHotkeys();
    // A child as well, so that the desktop tests can find it.
    FHotkeys->setParent(this);
    connect(FHotkeys.get(), &TGlobalHotkeys::activated, this, [this](int id) {
        if (id == HOTKEY_ID_SHOW)
            HotkeyShowHide();
        else if (id == HOTKEY_ID_TRANS)
            HotkeyTranslate();
        else if (id == HOTKEY_ID_OCR)
            TranslateScreenArea();
        else if (id == HOTKEY_ID_SEL)
            FSelectionTranslation->TranslateSelection();
        else if (id == HOTKEY_ID_REPLACE)
            FSelectionTranslation->ReplaceSelection();
    });
    FSelectionTranslation = new TSelectionTranslation(FController, &FLangs, FTextPage->Languages(), this);
    FSelectionTranslation->setObjectName(u"SelectionTranslation"_s);
    FSelectionTranslation->SetPasteShiftClasses(FOptions.pasteShiftClasses);
    FSelectionTranslation->retranslate(FSection);
    connect(FSelectionTranslation, &TSelectionTranslation::openRequested, this,
        [this](const QString &source, const QString &translation) {
            ShowTextPage();
            FTextPage->PutTranslation(source, translation);
            ShowForward();
        });
    // A window that is not shown by the first turn of the event loop (a
    // start at login, or no window system) finishes its start then; one
    // that the window system never lets paint (mapped minimised) soon after.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            FinishStart();
        else
            QTimer::singleShot(2000, this, &TFmTrans::FinishStart);
    });

    FTray = new TQuSysTray(this);
    FTray->setObjectName(u"qusystry1"_s);
    FTray->SetIcon(QIcon(PicturePixmap(u":/quillory.png"_s)));
    FTray->SetHint(lblCap->text());
    FTray->SetPopupMenu(pmTrans);
    FTray->SetDesktopMenu(pmTray);
    connect(FTray, &TQuSysTray::iconMouseDown, this, [this](Qt::MouseButton button) {
        if (button == Qt::RightButton)
            FTrayMenu = true;
    });
    connect(FTray, &TQuSysTray::iconClick, this,
        [this](
            Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &) { qusystry1IconClick(button); });

    PlaceWindow();
}

// Where the window was last, on a screen there is now; the first time
// centred, large enough that both panes' tools show.
void TFmTrans::PlaceWindow()
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        if (const qsizetype at = screens.indexOf(primary->availableGeometry()); at > 0)
            screens.move(at, 0);
    QRect bounds;
    if (FOptions.windowBounds) {
        bounds = *FOptions.windowBounds;
    } else {
        bounds = QRect(QPoint(), QSize(FirstClientWidth, FirstClientHeight));
        if (!screens.isEmpty())
            bounds.moveCenter(screens.first().center());
    }
    if (TWindowChrome::PlacedByCompositor())
        resize(bounds.size()); // the compositor places it
    else
        setGeometry(VisibleBounds(bounds, screens));
    FormResize();
    if (FOptions.windowMaximized)
        FChrome->ToggleMaximized();
}

TFmTrans::~TFmTrans()
{
    SaveSettings();
    DetachSkins(FSkins);
}

// Only what changed since the last save is written, so saving at Quit and
// again at destruction writes once.
void TFmTrans::SaveSettings()
{
    QRect bounds = FChrome->NormalBounds();
    // Where the compositor places the window, its place is not known: the
    // size is kept with the place stored before.
    if (TWindowChrome::PlacedByCompositor())
        bounds.moveTopLeft(FOptions.windowBounds ? FOptions.windowBounds->topLeft() : QPoint());
    FOptions.windowBounds = bounds;
    FOptions.windowMaximized = FChrome->Maximized();
    QString error;
    if (!FOptions.SaveWindowState(&error) && FOptions.saveRefusal.isEmpty())
        ReportError(error);
    for (const QString &copy : TOptions::TakeDamagedCopies())
        ReportError(DamagedCopyNotice(copy));
}

// ---------------------------------------------------------------- controls

void TFmTrans::CreateTitleBand()
{
    lblCap = NewControl<QLabel>(u"lblCap"_s, this);
    lblCap->setFont(PixelFont(16, true));
    lblCap->move(10, 4);
    FChrome->SetTitleBand(lblCap);

    auto titleButton = [this](const QString &name, const QString &hint, const char16_t *hintKey,
                           TTitleButton::TGlyph glyph) {
        auto *button = NewControl<TTitleButton>(name, glyph, this);
        button->setGeometry(0, 8, 12, 12);
        button->SetTrans(true);
        // The window system's keys do what these do; Tab passes them by.
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(hint);
        SetHintKey(button, hintKey);
        return button;
    };
    btnMin = titleButton(u"btnMin"_s, u"Minimize"_s, u"BTN_MIN", TTitleButton::TGlyph::Min);
    btnMax = titleButton(u"btnMax"_s, u"Maximize"_s, u"BTN_MAX", TTitleButton::TGlyph::Max);
    btnClose = titleButton(u"btnClose"_s, u"Close"_s, u"BTN_CLOSE", TTitleButton::TGlyph::Close);
    connect(btnMin, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    connect(btnMax, &QAbstractButton::clicked, FChrome, &TWindowChrome::ToggleMaximized);
    connect(btnClose, &QAbstractButton::clicked, this, &TFmTrans::btnCloseClick);
    connect(FChrome, &TWindowChrome::titleDoubleClicked, btnMax, &QAbstractButton::click);
}

void TFmTrans::CreatePageButtons()
{
    auto pageButton = [this](const QString &name, int x, const QString &caption, const char16_t *key) {
        auto *button = NewControl<TQuSpeedButton>(name);
        PlaceControl(button, this, key, QRect(x, 40, 76, 20));
        button->SetTrans(true);
        button->SetCaption(caption);
        button->setFont(PixelFont(12));
        return button;
    };
    btnText = pageButton(u"btnText"_s, 10, u"Text"_s, u"BTN_TEXT");
    btnExcel = pageButton(u"btnExcel"_s, 98, u"Excel Doc."_s, u"BTN_EXCEL");
    btnOption = pageButton(u"btnOption"_s, 187, u"Options"_s, u"BTN_OPTION");
    btnHistory = pageButton(u"btnHistory"_s, 276, u"History"_s, u"BTN_HISTORY");
    // One page's button is down at a time.
    grpPages = new QButtonGroup(this);
    grpPages->setObjectName(u"grpPages"_s);
    grpPages->setExclusive(true);
    for (TQuSpeedButton *button : {btnText, btnExcel, btnOption, btnHistory})
        grpPages->addButton(button);
    connect(btnText, &QAbstractButton::clicked, this, &TFmTrans::btnTextClick);
    connect(btnExcel, &QAbstractButton::clicked, this, &TFmTrans::btnExcelClick);
    connect(btnOption, &QAbstractButton::clicked, this, &TFmTrans::btnOptionClick);
    connect(btnHistory, &QAbstractButton::clicked, this, &TFmTrans::btnHistoryClick);

    for (int x : {91, 180, 269, 358}) {
        auto *frame = new QFrame(this);
        frame->setGeometry(x, 41, 2, 18);
        frame->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    }
}

void TFmTrans::CreateMenus()
{
    pmTrans = new QMenu(this);
    pmTrans->setObjectName(u"pmTrans"_s);
    auto item = [this](const QString &name, const QString &caption, const char16_t *key) {
        QAction *action = pmTrans->addAction(caption);
        action->setObjectName(name);
        SetTextKey(action, key);
        return action;
    };
    // Only the tray's menu offers to show the window.
    mniShow1 = item(u"mniShow1"_s, u"Show Quillory"_s, u"MENU_SHOW");
    mniShow1->setVisible(false);
    connect(mniShow1, &QAction::triggered, this, &TFmTrans::ShowForward);
    connect(pmTrans, &QMenu::aboutToShow, mniShow1, [this] {
        mniShow1->setVisible(FTrayMenu);
        FTrayMenu = false;
    });
    mniOcr1 = item(u"mniOcr1"_s, u"Translate a screen area"_s, u"MENU_OCR");
    connect(mniOcr1, &QAction::triggered, this, &TFmTrans::TranslateScreenArea);
    mniOntop1 = item(u"mniOntop1"_s, u"Always On Top"_s, u"MENU_TOP");
    mniOntop1->setCheckable(true);
    connect(mniOntop1, &QAction::triggered, this, &TFmTrans::mniOntop1Click);
    pmTrans->addSeparator();
    mniLanguage1 = pmTrans->addMenu(u"Language"_s);
    mniLanguage1->setObjectName(u"mniLanguage1"_s);
    mniNoLang = mniLanguage1->addAction(u"More Language"_s);
    SetTextKey(mniNoLang, u"MENU_MORE");
    mniLanguage1->addSeparator();
    mniLanguage1->menuAction()->setVisible(false);
    pmTrans->addSeparator();
    auto *skins = new QActionGroup(this);
    skins->setExclusive(true);
    const char16_t *schemes[][3] = {{u"mniBlue1", u"Blue", u"MENU_BLUE"},
        {u"mniPink1", u"Pink", u"MENU_PINK"}, {u"mniOrange1", u"Orange", u"MENU_ORANGE"},
        {u"mniGreen1", u"Green", u"MENU_GREEN"}};
    for (int i = 0; i < SkinCount; ++i) {
        QAction *scheme =
            item(QString::fromUtf16(schemes[i][0]), QString::fromUtf16(schemes[i][1]), schemes[i][2]);
        scheme->setCheckable(true);
        skins->addAction(scheme);
        connect(scheme, &QAction::triggered, this, [this, i] { ApplySkin(i); });
        FSkinItems.append(scheme);
    }
    pmTrans->addSeparator();
    mniWebsite1 = item(u"mniWebsite1"_s, u"Website"_s, u"MENU_WEB");
    connect(mniWebsite1, &QAction::triggered, this, &TFmTrans::mniWebsite1Click);
    mniAbout1 = item(u"mniAbout1"_s, u"About"_s, u"MENU_ABOUT");
    connect(mniAbout1, &QAction::triggered, this, &TFmTrans::ShowAbout);
    pmTrans->addSeparator();
    mniQuit1 = item(u"mniQuit1"_s, u"Quit"_s, u"MENU_EXIT");
    connect(mniQuit1, &QAction::triggered, this, &TFmTrans::mniQuit1Click);

    pmTray = new QMenu(this);
    pmTray->setObjectName(u"pmTray"_s);
    mniShow2 = pmTray->addAction(mniShow1->text());
    mniShow2->setObjectName(u"mniShow2"_s);
    // The item follows mniShow1's text, which the language sets.
    connect(mniShow1, &QAction::changed, mniShow2, [this] { mniShow2->setText(mniShow1->text()); });
    connect(mniShow2, &QAction::triggered, this, &TFmTrans::ShowForward);
    const QList<QAction *> shared = pmTrans->actions();
    for (QAction *action : shared) {
        if (action != mniShow1)
            pmTray->addAction(action);
    }
    // The session's end asks for the data to be kept: that is a quit too.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TFmTrans::Quit);
}

// A page's panel shows the window's background and acts as its bare surface,
// and so do the labels and paint panels on it.
TQuPaintPanel *TFmTrans::NewPagePanel(TQuPaintPanel *panel)
{
    connect(panel, &TQuPaintPanel::painting, this,
        [this, panel](QPainter &canvas) { qupnlTextPaint(panel, canvas); });
    panel->setMouseTracking(true);
    FChrome->AddSurface(panel);
    for (QLabel *label : panel->findChildren<QLabel *>())
        FChrome->AddSurface(label);
    for (TQuPaintPanel *inner : panel->findChildren<TQuPaintPanel *>())
        FChrome->AddSurface(inner);
    return panel;
}

// ---------------------------------------------------------------- pages

void TFmTrans::ShowPage(QWidget *page)
{
    for (QWidget *panel : {static_cast<QWidget *>(FTextPage), static_cast<QWidget *>(FExcelPage),
             static_cast<QWidget *>(FOptionPage), static_cast<QWidget *>(FHistoryPage)})
        if (panel && panel != page)
            panel->hide();
    qupnlTool->setVisible(page == FTextPage);
    page->move(10, 65);
    page->show();
}

void TFmTrans::btnTextClick()
{
    ShowPage(FTextPage);
}

void TFmTrans::btnExcelClick()
{
    ShowPage(ExcelPage());
    // The page is seen before the office is asked anything.
    repaint();
    FExcelPage->RefreshWorkbookList();
}

void TFmTrans::btnOptionClick()
{
    TOptionsPage *page = OptionPage();
    page->LoadSaveOptions(TOptionsPage::TTransfer::Load);
    page->UpdateIEButtons();
    ShowPage(page);
}

void TFmTrans::btnHistoryClick()
{
    ShowPage(HistoryPage());
    FHistoryPage->Refresh();
}

THistoryPage *TFmTrans::HistoryPage()
{
    if (!FHistoryPage) {
        FHistoryPage = new THistoryPage(FHistory, this);
        FHistoryPage->hide();
        FHistoryPage->setGeometry(PageBounds());
        FHistoryPage->retranslate(FSection);
        FHistoryPage->SetHistoryOptions(FOptions.historyKeep, FOptions.historyReuse);
        // The switches act and are stored at once.
        connect(FHistoryPage, &THistoryPage::historyOptionsChanged, this, [this](bool keep, bool reuse) {
            FOptions.historyKeep = keep;
            FOptions.historyReuse = reuse;
            if (FHistory) {
                FHistory->SetKeep(keep);
                FHistory->SetReuse(reuse);
            }
            QString error;
            if (!FOptions.SaveHistory(&error) && FOptions.saveRefusal.isEmpty())
                ReportError(error);
        });
        // A chosen entry goes back into the Text page's panes.
        connect(FHistoryPage, &THistoryPage::entryChosen, this, [this](const THistoryEntry &entry) {
            if (FController->Busy())
                return;
            btnText->Click();
            FTextPage->ShowEntry(entry);
        });
        NewPagePanel(FHistoryPage);
        FollowScheme(FHistoryPage);
        AttachSkinsBelow(FSkins, &FBackground, this, FHistoryPage);
    }
    return FHistoryPage;
}

TSpreadsheetPage *TFmTrans::ExcelPage()
{
    if (!FExcelPage) {
        FExcelPage = new TSpreadsheetPage(FController, &FOptions, &FLangs, this);
        FExcelPage->hide();
        FExcelPage->setGeometry(PageBounds());
        FExcelPage->Languages()->LanguagesChanged();
        FExcelPage->Languages()->Select(FStartSource, FStartDestination);
        FExcelPage->Languages()->SetReach(FReach);
        FExcelPage->retranslate(FSection);
        // The Text page's Translate takes no clicks while a worksheet run goes on.
        connect(FExcelPage, &TSpreadsheetPage::runStarted, FTextPage,
            [this] { FTextPage->SetTranslateEnabled(false); });
        connect(FExcelPage, &TSpreadsheetPage::runFinished, FTextPage,
            [this] { FTextPage->SetTranslateEnabled(true); });
        FExcelPage->SetTranslateHint(FTransHint);
        NewPagePanel(FExcelPage);
        FollowScheme(FExcelPage);
        if (!FTransHint.isEmpty())
            SetTranslateHint(FTransHint);
        AttachSkinsBelow(FSkins, &FBackground, this, FExcelPage);
    }
    return FExcelPage;
}

void TFmTrans::ApplyEngine()
{
    TServiceSettings service;
    const QString refusal = FOptions.ServiceWithEnvironment(service);
    FController->ApplySettings(service);
    FTextPage->SetServiceRefusal(refusal);
    RefreshReach();
    PrepareEngine();
}

void TFmTrans::PrepareEngine()
{
    if (!isVisible() || FController->EngineKind() != TEngineKind::Apertium)
        return;
    const int source = FTextPage->Languages()->Source()->currentIndex();
    const int destination = FTextPage->Languages()->Destination()->currentIndex();
    if (source < 0 || destination < 0 || source >= FLangs.Size() || destination >= FLangs.Size())
        return;
    FController->Prepare(FLangs.At(source).Code, FLangs.At(destination).Code);
}

// With another engine than the web service, the pickers offer only the pairs
// it translates, and automatic detection where the text's language is told
// on this computer; a server that cannot tell leaves them all. A pair both
// engines have stays chosen.
void TFmTrans::RefreshReach()
{
    const int asked = ++FReachAsked;
    if (FController->Backend().Kind() == TEngineKind::Web) {
        SetReach(std::nullopt);
        return;
    }
    connect(
        &FController->Backend(), &TTranslationBackend::pairsListed, this,
        [this, asked](const QList<TEnginePair> &pairs, const QString &failure) {
            if (asked != FReachAsked)
                return;
            if (!failure.isEmpty()) {
                SetReach(std::nullopt);
                return;
            }
            QList<std::pair<QString, QString>> reach;
            for (const TEnginePair &pair : pairs)
                reach.append({pair.Source, pair.Target});
            // A source told on this computer reaches every destination
            // some pair has.
            if (FController->DetectsBeforeSending())
                for (const TEnginePair &pair : pairs)
                    if (!reach.contains(std::pair {u"auto"_s, pair.Target}))
                        reach.append({u"auto"_s, pair.Target});
            SetReach(reach);
        },
        Qt::SingleShotConnection);
    FController->Backend().ListPairs();
}

void TFmTrans::SetReach(const std::optional<QList<std::pair<QString, QString>>> &reach)
{
    FReach = reach;
    FTextPage->Languages()->SetReach(reach);
    if (FExcelPage)
        FExcelPage->Languages()->SetReach(reach);
}

TOptionsPage *TFmTrans::OptionPage()
{
    if (!FOptionPage) {
        FOptionPage = new TOptionsPage(&FOptions, this);
        FOptionPage->SetHotkeys(FHotkeys.get(), &FMsgHotkey);
        FOptionPage->SetBrowserChanges(BrowserChanges());
        connect(FOptionPage, &TOptionsPage::translateHotkeyChanged, this, &TFmTrans::SetTranslateHint);
        connect(FOptionPage, &TOptionsPage::engineChanged, this, &TFmTrans::ApplyEngine);
        FOptionPage->hide();
        FOptionPage->setGeometry(PageBounds());
        FOptionPage->SetMenuCaptions(FIEOptionCaption, FIETransCaption);
        FOptionPage->retranslate(FSection);
        NewPagePanel(FOptionPage);
        FollowScheme(FOptionPage);
        AttachSkinsBelow(FSkins, &FBackground, this, FOptionPage);
    }
    return FOptionPage;
}

// ---------------------------------------------------------------- commands

void TFmTrans::mniOntop1Click()
{
    const QRect bounds = geometry();
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, mniOntop1->isChecked());
    setGeometry(bounds);
    if (visible)
        show();
}

void TFmTrans::btnCloseClick()
{
    if (FOptions.minClose)
        hide();
    else
        Quit();
}

void TFmTrans::mniQuit1Click()
{
    Quit();
}

void TFmTrans::Quit()
{
    const bool again = FQuitting;
    FQuitting = true;
    FController->Terminate();
    SaveSettings();
    if (again)
        return;
    // The window goes at once; the program ends once the programs it runs
    // have ended, which the event loop hears of, within a bound.
    hide();
    const auto quit = [] { QCoreApplication::quit(); };
    connect(FController, &TTranslationController::programsEnded, this, quit, Qt::SingleShotConnection);
    QTimer::singleShot(TApertiumPipeline::EndMs + TApertiumPipeline::KilledMs, this, quit);
    FController->EndProgramsLater();
}

bool TFmTrans::OpenSourceFile(const QString &fileName)
{
    return FTextPage->LoadSourceFile(fileName);
}

void TFmTrans::qusystry1IconClick(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        ShowForward();
}

void TFmTrans::ShowForward()
{
    FShowMainForm = true;
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void TFmTrans::HotkeyShowHide()
{
    if (isVisible() && !isMinimized())
        hide();
    else
        ShowForward();
}

void TFmTrans::HotkeyTranslate()
{
    if (FController->Busy())
        return;
    if (btnText->StatusDown()) {
        // The hotkey translates what the user has picked out.
        FTextPage->SetNextKind(TEntryKind::Selection);
        FTextPage->btnTransClick();
    } else if (btnExcel->StatusDown() && FExcelPage)
        FExcelPage->ClickTranslate();
}

TScreenAreaReader *TFmTrans::ScreenArea()
{
    if (FScreenArea)
        return FScreenArea;
    FScreenArea = new TScreenAreaReader(this);
    FScreenArea->setObjectName(u"ScreenArea"_s);
    FScreenArea->retranslate(FSection);
    connect(FScreenArea, &TScreenAreaReader::recognized, this, [this](const QString &text) {
        ShowForward();
        ShowTextPage();
        FTextPage->PutSourceText(text, false);
        FTextPage->btnTransClick();
    });
    connect(FScreenArea, &TScreenAreaReader::failed, this, [this](const QString &message) {
        ShowForward();
        ShowTextPage();
        const QPoint point = FTextPage->mapToGlobal(QPoint(FTextPage->width() / 4, 40));
        ShowBalloonTip(message, point, font());
    });
    return FScreenArea;
}

void TFmTrans::TranslateScreenArea()
{
    if (FController->Busy() || ScreenArea()->Busy())
        return;
    const int source = FTextPage->Languages()->Source()->currentIndex();
    const QString code = source >= 0 && source < FLangs.Size() ? FLangs.At(source).Code : u"auto"_s;
    FScreenArea->Start(code);
}

void TFmTrans::ShowTextPage()
{
    btnText->Click();
}

void TFmTrans::ShowOptionsPage()
{
    btnOption->Click();
}

// At start the stored hotkeys are registered without a word on failure; the
// Options page's Save registers them again and says what was refused.
void TFmTrans::RegisterHotkeys()
{
    const auto outcome = ::RegisterHotkeys(*FHotkeys, FOptions.hotkeyShow, FOptions.hotkeyTrans, false);
    RegisterHotkey(*FHotkeys, HOTKEY_ID_OCR, FOptions.hotkeyOcr, false);
    RegisterHotkey(*FHotkeys, HOTKEY_ID_SEL, FOptions.hotkeySel, false);
    RegisterHotkey(*FHotkeys, HOTKEY_ID_REPLACE, FOptions.hotkeyReplace, false);
    if (outcome.TransKey)
        SetTranslateHint(FOptions.hotkeyTrans);
}

// Both Translate buttons name the translate hotkey.
void TFmTrans::SetTranslateHint(const QString &hint)
{
    FTransHint = hint;
    FTextPage->SetTranslateHint(hint);
    if (FExcelPage)
        FExcelPage->SetTranslateHint(hint);
}

void TFmTrans::FinishStart()
{
    if (FStartFinished)
        return;
    FStartFinished = true;
    FTray->SetActive(true);
    RegisterHotkeys();
    RenewBrowserFiles();
    Q_EMIT startFinished();
}

void TFmTrans::RenewBrowserFiles()
{
    TBrowserChanges::TRequest request;
    request.Kind = TBrowserChanges::TKind::Renew;
    request.ProgramFolder = QCoreApplication::applicationDirPath();
    request.OptionCaption = FIEOptionCaption;
    request.TransCaption = FIETransCaption;
    BrowserChanges()->Start(request);
}

TBrowserChanges *TFmTrans::BrowserChanges()
{
    if (!FBrowserChanges) {
        FBrowserChanges = new TBrowserChanges(this);
        // A renewal that could not be done is said; the next start tries again.
        connect(FBrowserChanges, &TBrowserChanges::finished, this,
            [](TBrowserChanges::TKind kind, const TBrowserSetup &outcome) {
                if (kind == TBrowserChanges::TKind::Renew && !outcome.recorded)
                    ReportError(
                        u"The browser additions were not renewed: %1"_s.arg(outcome.errors.join(u' ')));
            });
    }
    return FBrowserChanges;
}

void TFmTrans::mniWebsite1Click()
{
    const QUrl url(FOptions.website, QUrl::StrictMode);
    // Only web addresses are opened: the value is outside input.
    if (url.isValid() && (url.scheme() == u"https"_s || url.scheme() == u"http"_s))
        QDesktopServices::openUrl(url);
}

// The About box is made the first time it opens, in the interface language
// of the moment.
TFmAbout *TFmTrans::AboutBox()
{
    if (!FmAbout) {
        FmAbout = new TFmAbout(this);
        FmAbout->setWindowModality(Qt::ApplicationModal);
        SetTextKey(FmAbout->btnOk, u"BTN_OK");
        connect(FmAbout, &QDialog::finished, this, [this] { mniAbout1->setEnabled(true); });
        ApplyAboutTexts();
    }
    return FmAbout;
}

void TFmTrans::ApplyAboutTexts()
{
    if (!FmAbout)
        return;
    if (!FAboutWord.isEmpty())
        FmAbout->SetAboutWord(FAboutWord);
    if (!FAboutOk.isEmpty())
        FmAbout->btnOk->SetCaption(FAboutOk);
    FmAbout->ComposeTitle();
}

void TFmTrans::mniAbout1Click()
{
    ShowAbout();
}

void TFmTrans::ShowAbout()
{
    mniAbout1->setEnabled(false);
    AboutBox();
    if (!FTranslatorCredit.isEmpty())
        FmAbout->SetCredit(FTranslatorCredit);
    FmAbout->adjustSize();
    FmAbout->setFixedSize(319, 164);
    FmAbout->move(geometry().center() - QPoint(FmAbout->width() / 2, FmAbout->height() / 2));
    FmAbout->show();
}

void TFmTrans::ControllerBusyChanged(bool busy)
{
    if (busy) {
        if (!tmrBusyTitle->isActive())
            tmrBusyTitle->start();
        return;
    }
    tmrBusyTitle->stop();
    BlinkBusyTitle();
}

void TFmTrans::BlinkBusyTitle()
{
    QPalette palette = lblCap->palette();
    if (FController->Busy()) {
        ++FBusyTicks;
        palette.setColor(
            QPalette::WindowText, FBusyTicks % 3 == 0 ? CurrentSkin().CaptionText : QColor(Qt::red));
    } else {
        palette.setColor(QPalette::WindowText, CurrentSkin().CaptionText);
        FBusyTicks = 0;
        tmrBusyTitle->stop();
    }
    lblCap->setPalette(palette);
}

// A save on the way may have kept a damaged store file aside: the user is
// told where, in a balloon while the window is up.
void TFmTrans::ShowDamagedCopies()
{
    for (const QString &copy : TOptions::TakeDamagedCopies()) {
        if (isVisible())
            ShowBalloonTip(DamagedCopyNotice(copy),
                lblCap->mapToGlobal(QPoint(lblCap->width() / 2, lblCap->height())), font());
        else
            ReportError(DamagedCopyNotice(copy));
    }
}

// Said once: the file is moved aside only when it is opened.
void TFmTrans::ShowHistoryDamaged(const QString &copy)
{
    const QString notice = QString(FMsgHistoryDamaged).replace(u"%s"_s, u"%1"_s).arg(copy);
    if (isVisible())
        ShowBalloonTip(notice, lblCap->mapToGlobal(QPoint(lblCap->width() / 2, lblCap->height())), font());
    else
        ReportError(notice);
}

void TFmTrans::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (FStoreNoticeShown)
        return;
    FStoreNoticeShown = true;
    // Once the window has been painted.
    QTimer::singleShot(0, this, &TFmTrans::PrepareEngine);
    const QString notice = StoreNotice();
    if (!notice.isEmpty())
        ShowBalloonTip(notice, lblCap->mapToGlobal(QPoint(lblCap->width() / 2, lblCap->height())), font());
}

QString TFmTrans::MessageText(const QString &key, const QString &fallback) const
{
    QString text = FSection.Given(key) ? FSection.Value(key) : fallback;
    return text.replace(u"%s"_s, u"%1"_s);
}

QString TFmTrans::DamagedCopyNotice(const QString &copy) const
{
    return MessageText(
        u"MSG_SETTINGS_KEPT"_s, u"The settings file could not be read whole; it is kept as %s"_s)
        .arg(copy);
}

// What the start-up found wrong with the settings store, in the interface
// language; said once, when the window is first shown.
QString TFmTrans::StoreNotice() const
{
    QStringList lines;
    if (!FOptions.ignoredValues.isEmpty())
        lines.append(MessageText(
            u"MSG_SETTINGS_IGNORED"_s, u"These settings could not be read and keep their defaults: %s"_s)
                         .arg(FOptions.ignoredValues.join(u", "_s)));
    if (FOptions.unreadLines > 0)
        lines.append(MessageText(u"MSG_SETTINGS_DAMAGED"_s,
            u"%s lines of the settings file could not be read; the file is copied aside before it is next saved"_s)
                         .arg(FOptions.unreadLines));
    if (!FOptions.saveRefusal.isEmpty())
        lines.append(MessageText(u"MSG_SETTINGS_READONLY"_s, u"Settings cannot be saved: %s"_s)
                         .arg(FOptions.saveRefusal));
    return lines.join(u' ');
}

void TFmTrans::closeEvent(QCloseEvent *event)
{
    // Qt closes every window on the way out: a quit under way is not the
    // close button, and must not be turned into a hide.
    if (FQuitting) {
        event->accept();
        return;
    }
    // Closing from the window system (Alt+F4, the frame's button) is the
    // close button.
    if (FOptions.minClose) {
        event->ignore();
        hide();
        return;
    }
    event->accept();
    Quit();
}

// ---------------------------------------------------------------- settings

void TFmTrans::LoadSettings()
{
    FSkinItems.value(FOptions.skin, FSkinItems.first())->trigger();
    LoadLanguageData();
}

void TFmTrans::LoadLanguageData()
{
    const auto lines = ::LoadLanguageData(LangIdText(SystemDefaultLangId()));
    if (!lines)
        return;
    ApplyLanguageSection(TLanguageSection(*lines));
}

void TFmTrans::ApplyLanguageSection(const TLanguageSection &section)
{
    FSection = section;
    FTranslatorCredit = section.TranslatorCredit();
    FLangs.SetLanguages(FillCatalogue(section));
    FTextPage->Languages()->LanguagesChanged();
    if (FExcelPage)
        FExcelPage->Languages()->LanguagesChanged();

    ApplyTextKeys(section, this, {FTextPage, FExcelPage, FOptionPage, FHistoryPage});
    if (FHistoryPage)
        FHistoryPage->retranslate(section);
    if (FSelectionTranslation)
        FSelectionTranslation->retranslate(section);
    mniLanguage1->setTitle(section.MenuLanguageCaption());
    const std::pair<const char16_t *, QString *> fields[] = {{u"MSG_HOTKEY", &FMsgHotkey},
        {u"MENU_IE_OPTION", &FIEOptionCaption}, {u"MENU_IE_TRANS", &FIETransCaption},
        {u"MSG_HIST_DAMAGED", &FMsgHistoryDamaged}};
    for (const auto &[key, field] : fields)
        if (section.Given(QString::fromUtf16(key)))
            *field = section.Value(QString::fromUtf16(key));
    // The browser entries take these captions when they are renewed.
    if (FStartFinished)
        RenewBrowserFiles();
    if (FOptionPage)
        FOptionPage->SetMenuCaptions(FIEOptionCaption, FIETransCaption);
    // The About box's words are kept for when it is made.
    if (section.Given(u"LBL_ABOUT"_s))
        FAboutWord = section.Value(u"LBL_ABOUT"_s);
    if (section.Given(u"BTN_OK"_s))
        FAboutOk = section.Value(u"BTN_OK"_s);
    FTextPage->retranslate(section);
    if (FScreenArea)
        FScreenArea->retranslate(section);
    if (FExcelPage)
        FExcelPage->retranslate(section);
    if (FOptionPage)
        FOptionPage->retranslate(section);
    ApplyAboutTexts();
}

// ---------------------------------------------------------------- look

void TFmTrans::ApplySkin(int index)
{
    // The gradient buttons, the About box, the skinned controls and the
    // panels follow the scheme themselves.
    SelectSkin(quint8(index));
    FOptions.skin = CurrentSkinIndex();
    QPalette palette = lblCap->palette();
    palette.setColor(QPalette::WindowText, CurrentSkin().CaptionText);
    lblCap->setPalette(palette);
    RebuildBackground();
    update();
}

// The gradient buttons below root wear the scheme's colours from now on; the
// title glyphs draw themselves.
void TFmTrans::FollowScheme(QWidget *root)
{
    for (TQuSpeedButton *button : root->findChildren<TQuSpeedButton *>())
        if (button != btnMin && button != btnMax && button != btnClose)
            button->SetFollowScheme(true);
}

// The background is made anew only for another size or another scheme.
void TFmTrans::RebuildBackground()
{
    if (FBackground.Size() == size() && FBackground.Scheme() == CurrentSkinIndex())
        return;
    FBackground.Build(width(), height());
}

void TFmTrans::FormResize()
{
    const int cw = width();
    const int ch = height();
    RebuildBackground();
    btnClose->move(cw - 22, btnClose->y());
    btnMax->move(btnClose->x() - 16, btnMax->y());
    btnMin->move(btnMax->x() - 16, btnMin->y());
    FTextPage->resize(cw - 2 * FTextPage->x(), ch - FTextPage->y() - 1);
    qupnlTool->resize(std::max(0, FTextPage->x() + FTextPage->width() - qupnlTool->x()), qupnlTool->height());
    FTextPage->Arrange();
    for (QWidget *page : std::initializer_list<QWidget *> {FExcelPage, FOptionPage})
        if (page)
            page->setGeometry(PageBounds());
    update();
}

// The Spreadsheet and Options pages: their design size in the smallest
// window, where their right edge is that of the Text page's panes, and as
// much larger as the window is.
QRect TFmTrans::PageBounds() const
{
    const QSize designSize(393, 445);
    return QRect(QPoint(10, 65), designSize + (size() - QSize(MinClientWidth, MinClientHeight)));
}

void TFmTrans::qupnlTextPaint(TQuPaintPanel *sender, QPainter &canvas)
{
    FBackground.Paint(canvas, -sender->x(), -sender->y());
    if (sender == FExcelPage || sender == FOptionPage) {
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(CurrentSkin().PageFrame);
        canvas.drawRect(0, 0, sender->width() - 1, sender->height() - 1);
    }
}

void TFmTrans::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    FBackground.Paint(painter, 0, 0);
    // The rest of the start follows the first paint, a moment later: the
    // display server shows the first picture meanwhile, which it does
    // sooner when this program is not taking the processor from it.
    if (!FStartFinished && !FStartQueued) {
        FStartQueued = true;
        QTimer::singleShot(FinishStartDelayMs, this, &TFmTrans::FinishStart);
    }
}

void TFmTrans::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}
