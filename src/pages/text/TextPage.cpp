#include "pages/text/TextPage.h"

#include "document/DocumentTranslation.h"
#include "document/HtmlDocument.h"
#include "engine/TranslationController.h"
#include "http/FailureReasons.h"
#include "languages/LanguageData.h"
#include "look/BalloonTip.h"
#include "look/FileDialogs.h"
#include "look/LanguagePicker.h"
#include "look/NewControl.h"
#include "look/QuSpeedButton.h"
#include "look/TextKeys.h"
#include "options/Options.h"
#include "panes/DocumentPane.h"
#include "panes/DocumentView.h"
#include "panes/PaneView.h"
#include "platform/ErrorReport.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/GuiBackends.h"
#include "speech/Speaker.h"
#include "text/SourceFile.h"
#include "util/TextLines.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The Open dialog shows every readable kind first. SrcType keeps the
// numbering stores have always had (1 text, 2 RTF, 3 HTML, 4 all files);
// the readable kinds are number 5 there.
const QStringList OpenFilters = {u"All supported files (*.txt *.rtf *.wri *.htm *.html)"_s,
    u"Text File (*.txt)"_s, u"Rich Text Format (*.wri *.rtf)"_s, u"HTML File (*.htm *.html)"_s,
    u"All Files (*)"_s};
constexpr int StoredSupportedType = 5;
const QStringList SaveFilters = {u"Text File (*.txt)"_s, u"HTML File (*.htm *.html)"_s};
constexpr int SaveHtmlType = 2;

int OpenFilterOfStored(int stored)
{
    return stored >= 1 && stored < StoredSupportedType ? stored + 1 : 1;
}

int StoredOfOpenFilter(int filter)
{
    return filter == 1 ? StoredSupportedType : filter - 1;
}

// A folder remembered in the settings, while it is there.
QString ExistingFolder(const std::optional<QString> &stored)
{
    return stored && !stored->isEmpty() && QFileInfo(*stored).isDir() ? *stored : QString();
}

// Where a dialog starts when nothing was remembered: the user's documents,
// or home when there is no such folder.
QString DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace

TTextPage::TTextPage(
    TTranslationController *controller, TOptions *options, const TLangList *langs, QWidget *parent)
    : TQuPaintPanel(parent)
    , FController(controller)
    , FOptions(options)
    , FLangs(langs)
    , FDialogs(std::make_unique<TQtFileDialogs>())
    , FWaitText(u"Please wait for translation..."_s)
    , FProgressText(u"Translating… %1 of %2"_s)
    , FStopCaption(u"Stop"_s)
    , FFailedText(u"%1 of %2 parts could not be translated: %3."_s)
    , FChooseDstText(u"Please choose the language to translate into."_s)
    , FSwapDetectText(u"Automatic detection cannot be the language to translate into."_s)
{
    setObjectName(u"qupnlText"_s);
    setMouseTracking(true);

    FSrc = new TPaneView(TPaneView::TRole::Source, this);
    FDst = new TPaneView(TPaneView::TRole::Destination, this);

    FPair = new TLanguagePair(this, QString(), FLangs, 0, 0);
    SetHintKey(FPair->SwapButton(), u"BTN_SWAP");
    connect(
        FPair, &TLanguagePair::swapRefused, this, [this] { ShowTip(FPair->SwapButton(), FSwapDetectText); });
    connect(FPair, &TLanguagePair::swapped, this, &TTextPage::SwapTexts);
    btnTrans = NewControl<TQuSpeedButton>(u"btnTrans"_s, this);
    btnTrans->setGeometry(306, 0, 87, 21);
    btnTrans->SetCaption(u"Translate"_s);
    SetTextKey(btnTrans, u"BTN_TRANS");
    FDst->ToolStrip()->setParent(this);
    FDst->ToolStrip()->move(440, 0);

    chkWatch = NewControl<QCheckBox>(u"chkWatch"_s, u"Watch clipboard"_s, this);
    SetTextKey(chkWatch, u"CHK_WATCH");
    chkWatch->setGeometry(0, 0, 149, 17);
    chkWatch->setChecked(FOptions->watch);
    chkAutoCopy =
        NewControl<QCheckBox>(u"chkAutoCopy"_s, u"Copy result to clipboard after translation"_s, this);
    SetTextKey(chkAutoCopy, u"CHK_COPY");
    chkAutoCopy->setGeometry(156, 0, 233, 17);
    chkAutoCopy->setChecked(FOptions->autoCopy);
    connect(chkWatch, &QCheckBox::toggled, this, [this](bool on) {
        FOptions->watch = on;
        chkWatchClick();
    });
    connect(chkAutoCopy, &QCheckBox::toggled, this, [this](bool on) { FOptions->autoCopy = on; });

    connect(btnTrans, &QAbstractButton::clicked, this, [this] {
        // While a long translation runs the button is its Stop.
        if (FStopping)
            StopTranslation();
        else
            btnTransClick();
    });
    connect(FSrc, &TPaneView::cleared, this, [this] {
        FHtmlSource = false;
        FSourceFile.clear();
    });
    connect(FSrc, &TPaneView::openRequested, this, &TTextPage::btnOpenSrcClick);
    connect(FSrc, &TPaneView::saveRequested, this, [this] { SavePane(FSrc->Pane()); });
    connect(FDst, &TPaneView::saveRequested, this, [this] { SavePane(FDst->Pane()); });
    connect(FSrc->Pane(), &TQuWebBrowser::fileDropped, this, &TTextPage::quwbSrcDropFile);

    // Esc in either pane stops a running translation, and speaking.
    for (TPaneView *view : {FSrc, FDst}) {
        auto *stop = new QShortcut(
            QKeySequence(Qt::Key_Escape), view, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(stop, &QShortcut::activated, this, &TTextPage::StopTranslation);
        connect(stop, &QShortcut::activated, this, &TTextPage::StopSpeaking);
    }

    FSpeaker = new TSpeaker(this);
    FSpeaker->setObjectName(u"speaker"_s);
    for (TPaneView *view : {FSrc, FDst}) {
        connect(view, &TPaneView::speakRequested, this, [this, view] { SpeakPane(view); });
        // Opening the speech service takes seconds: it is opened, on its
        // own thread, when a Speak button is first pointed at.
        view->SpeakButton()->installEventFilter(this);
    }
    connect(FSpeaker, &TSpeaker::finished, this, [this] {
        if (FSpoken)
            std::exchange(FSpoken, nullptr)->SetSpeaking(false);
    });
    connect(FSpeaker, &TSpeaker::failed, this,
        [this](TSpeechProblem problem, const QString &detail) { SpeechFailed(int(problem), detail); });

    // Tab goes down the page: the source pane (where Tab is text, and
    // Ctrl+Tab moves on), the languages, Translate, the destination pane and
    // the clipboard options.
    const QList<QWidget *> order = {FSrc->Pane()->Editor(), FPair->Source(), FPair->SwapButton(),
        FPair->Destination(), btnTrans, FDst->Pane()->Editor(), chkWatch, chkAutoCopy};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    FSrc->Pane()->InitDocument();
    FDst->Pane()->InitDocument();
    FClipArmed = true;

    FClipboard = CreateClipboard();
    // A child as well, so that the desktop tests can find it.
    FClipboard->setParent(this);
    connect(FClipboard.get(), &TClipboard::changed, this, &TTextPage::ClipboardChanged);
    // A stored Watch switches the watch on at start.
    if (chkWatch->isChecked())
        chkWatchClick();
}

TTextPage::~TTextPage() = default;

QWidget *TTextPage::SourceTools() const
{
    return FSrc->ToolStrip();
}

void TTextPage::FocusSource()
{
    FSrc->Pane()->setFocus();
}

void TTextPage::Arrange()
{
    const int h = (height() - 56) / 2;
    FDst->resize(width() - 1, h);
    FSrc->resize(width() - 1, h);
    FDst->move(FDst->x(), height() - 26 - FDst->height());
    const int row = FSrc->y() + FSrc->height() + 5;
    FPair->MoveTo(row);
    for (QWidget *w : std::initializer_list<QWidget *> {btnTrans, FDst->ToolStrip()})
        w->move(w->x(), row);
    // The two check boxes share their row; each is as wide as its words in
    // the interface language need, and as at design where there is room.
    const int checks = FDst->y() + FDst->height() + 5;
    chkWatch->setGeometry(0, checks, std::max(149, chkWatch->sizeHint().width()), 17);
    const int copyLeft = std::max(156, chkWatch->width() + 7);
    chkAutoCopy->setGeometry(
        copyLeft, checks, std::max(chkAutoCopy->sizeHint().width(), std::min(233, width() - copyLeft)), 17);
}

void TTextPage::retranslate(const TLanguageSection &section)
{
    ApplyTextKeys(section, this);
    if (section.Given(u"MSG_WAIT"_s))
        FWaitText = section.Value(u"MSG_WAIT"_s);
    if (section.Given(u"MSG_PROGRESS"_s))
        FProgressText = section.Value(u"MSG_PROGRESS"_s);
    if (section.Given(u"BTN_STOP"_s))
        FStopCaption = section.Value(u"BTN_STOP"_s);
    if (section.Given(u"MSG_PARTS_FAILED"_s))
        FFailedText = section.Value(u"MSG_PARTS_FAILED"_s);
    if (section.Given(u"MSG_CHOOSE_DST"_s))
        FChooseDstText = section.Value(u"MSG_CHOOSE_DST"_s);
    if (section.Given(u"MSG_DOCS_AS_TEXT"_s))
        FDocumentsAsText = section.Value(u"MSG_DOCS_AS_TEXT"_s).replace(u"%s"_s, u"%1"_s);
    if (section.Given(u"MSG_RUN_AS_USER"_s))
        FRunAsUserText = section.Value(u"MSG_RUN_AS_USER"_s);
    if (section.Given(u"MSG_MARKUP_LEFT_OUT"_s))
        FMarkupLeftOutText = section.Value(u"MSG_MARKUP_LEFT_OUT"_s);
    if (section.Given(u"MSG_SWAP_DETECT"_s))
        FSwapDetectText = section.Value(u"MSG_SWAP_DETECT"_s);
    if (section.Given(u"MSG_FELL_BACK"_s))
        FFellBackText = section.Value(u"MSG_FELL_BACK"_s).replace(u"%s"_s, u"%1"_s);
    for (const auto &[key, text] : {std::pair {u"MSG_DETECTED"_s, &FDetectedText},
             std::pair {u"MSG_DETECTED_UNSURE"_s, &FDetectedUnsureText},
             std::pair {u"MSG_DETECTED_OTHER"_s, &FDetectedOtherText},
             std::pair {u"MSG_DETECTED_NONE"_s, &FDetectedNoneText},
             std::pair {u"MSG_NOT_COPIED"_s, &FNotCopiedText}})
        if (section.Given(key))
            *text = section.Value(key);
    for (const auto &[key, text] : {std::pair {u"MSG_SPEAK_NO_VOICE"_s, &FSpeakNoVoiceText},
             std::pair {u"MSG_SPEAK_NO_SERVICE"_s, &FSpeakNoServiceText},
             std::pair {u"MSG_SPEAK_NO_LANGUAGE"_s, &FSpeakNoLanguageText},
             std::pair {u"MSG_DETECT_FOLLOWED"_s, &FDetectFollowedText}})
        if (section.Given(key))
            *text = section.Value(key).replace(u"%s"_s, u"%1"_s);
    if (section.Given(u"MSG_HIST_MEMORY"_s))
        FMemoryText = section.Value(u"MSG_HIST_MEMORY"_s).replace(u"%s"_s, u"%1"_s);
    if (section.Given(u"MSG_SERVICE_REFUSED"_s))
        FMsgServiceRefused = section.Value(u"MSG_SERVICE_REFUSED"_s).replace(u"%s"_s, u"%1"_s);
    FReasons = section;
    FSrc->retranslate(section);
    FDst->retranslate(section);
    Arrange();
}

bool TTextPage::Busy() const
{
    return FController->Busy();
}

// ---------------------------------------------------------------- speech

bool TTextPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter && !FSpeechPrepared
        && (watched == FSrc->SpeakButton() || watched == FDst->SpeakButton())) {
        FSpeechPrepared = true;
        FSpeaker->Prepare();
    }
    return TQuPaintPanel::eventFilter(watched, event);
}

QString TTextPage::SpeechLanguage(TPaneView *view, const QString &text) const
{
    TLangComboBox *picker = view == FSrc ? FPair->Source() : FPair->Destination();
    const int index = picker->currentIndex();
    if (index < 0 || index >= FLangs->Size())
        return {};
    const QString code = FLangs->At(index).Code;
    if (code != u"auto"_s)
        return code;
    // A guess is spoken too: a voice of a near language says more than none.
    return FController->DetectLanguage(text).Code;
}

void TTextPage::SpeakPane(TPaneView *view)
{
    if (FSpoken == view) {
        StopSpeaking();
        return;
    }
    const QString text = view->Pane()->GetText();
    const QString language = SpeechLanguage(view, text);
    if (language.isEmpty()) {
        ShowTip(view->SpeakButton(), FSpeakNoLanguageText);
        return;
    }
    FSpeechPrepared = true;
    TPaneView *before = std::exchange(FSpoken, view);
    if (!FSpeaker->Speak(text, language)) {
        FSpoken = before;
        return;
    }
    if (before && before != view)
        before->SetSpeaking(false);
    view->SetSpeaking(true);
}

void TTextPage::StopSpeaking()
{
    FSpeaker->Stop();
}

void TTextPage::SpeechFailed(int problem, const QString &detail)
{
    QWidget *target = FSpoken ? static_cast<QWidget *>(FSpoken->SpeakButton()) : FDst;
    if (TSpeechProblem(problem) == TSpeechProblem::NoVoice) {
        const int index = FLangs->IndexOfCode(detail);
        ShowTip(target, FSpeakNoVoiceText.arg(index >= 0 ? FLangs->At(index).Name : detail));
    } else {
        ShowTip(target, FSpeakNoServiceText);
    }
}

// ---------------------------------------------------------------- translation

void TTextPage::btnTransClick()
{
    if (FOptions->htmlToText || !FHtmlSource)
        RunTextTranslation();
    else
        RunDocumentTranslation();
    // A trigger's kind goes with its own translation only.
    FNextKind.reset();
}

// The steps both Translate commands begin with: a command that is under way,
// an unusable service or no language to translate into refuses it; the pair
// is stored, and a source with nothing to translate ends it there. The
// chosen languages, or nothing when the command ends.
std::optional<std::pair<int, int>> TTextPage::BeginTranslation()
{
    if (FController->Busy() || RefuseService())
        return std::nullopt;
    FDst->Pane()->setFocus();
    btnTrans->SetStatusDown(false);

    const int s = FPair->Source()->currentIndex();
    const int d = FPair->Destination()->currentIndex();
    if (d == 0) {
        // Automatic detection is no language to translate into.
        ShowTip(FPair->Destination(), FChooseDstText);
        return std::nullopt;
    }
    if (s < 0 || d < 0 || s >= FLangs->Size() || d >= FLangs->Size())
        return std::nullopt;
    FOptions->StoreLastLanguages(s, FLangs->At(s).Code, d, FLangs->At(d).Code);
    if (TrimsToNothing(FSrc->Pane()->GetText()))
        return std::nullopt;
    return std::pair {s, d};
}

void TTextPage::RunTextTranslation()
{
    const auto languages = BeginTranslation();
    if (!languages)
        return;
    const auto [s, chosen] = *languages;
    TQuWebBrowser *destination = FDst->Pane();
    const QString text = FSrc->Pane()->GetText();
    TTranslationJob *job =
        FController->TranslateText(text, FLangs->At(s).Code, FLangs->At(chosen).Code, TakeNote(text));
    if (!job)
        return;
    // A source told on this computer that does not reach the chosen
    // destination is translated into one it reaches: the picker follows.
    const QString dstCode = job->Destination();
    int d = chosen;
    QString followed;
    if (dstCode != FLangs->At(chosen).Code && FLangs->IndexOfCode(dstCode) >= 0) {
        d = FLangs->IndexOfCode(dstCode);
        FPair->Destination()->setCurrentIndex(d);
        const QString found = job->Detected() ? job->Detected()->Code : QString();
        const int foundIndex = FLangs->IndexOfCode(found);
        followed = FDetectFollowedText.arg(foundIndex >= 0 ? FLangs->At(foundIndex).Name : found,
            FLangs->At(chosen).Name, FLangs->At(d).Name);
    }
    FShown.reset();
    destination->SetText(FWaitText);
    FClipArmed = false;
    if (job->Total() > 1) {
        // A long translation shows how far it got and may be stopped.
        FStopping = true;
        FTransCaption = btnTrans->Caption();
        btnTrans->SetCaption(FStopCaption);
        destination->SetText(FProgressText.arg(0).arg(job->Total()));
        connect(job, &TTranslationJob::progress, this, [this, destination](int done, int total) {
            destination->SetText(FProgressText.arg(done).arg(total));
        });
    } else {
        btnTrans->setEnabled(false);
    }
    connect(job, &TTranslationJob::finished, this, [this, job, destination, text, s, d, dstCode, followed] {
        const QString result = job->Result();
        destination->SetText(result);
        // A whole translation, for a swap to turn round.
        if (!job->IsStopped() && job->FailedParts() == 0 && !result.isEmpty())
            FShown = TShownTranslation {text, destination->GetText(), s, d};
        // A result that kept source text in place of a translation is no
        // result to paste elsewhere.
        const bool copy = chkAutoCopy->isChecked() && job->FailedParts() == 0;
        if (copy)
            CopyTextToClipboard(result);
        FClipArmed = true;
        if (FStopping) {
            FStopping = false;
            btnTrans->SetCaption(FTransCaption);
            btnTrans->SetStatusDown(false); // a click on Stop latched it
        }
        btnTrans->setEnabled(true);
        ShowOutcome(job->FellBack(), job->FailedParts(), job->PartCount(), job->FirstFailure(),
            job->Detected(), dstCode, chkAutoCopy->isChecked() && !copy, followed, job->MemoryLines());
    });
}

THistoryNote TTextPage::TakeNote(const QString &text)
{
    THistoryNote note;
    note.Kind = std::exchange(FNextKind, std::nullopt).value_or(TEntryKind::Text);
    note.Secret = FSecretText && text.contains(*FSecretText);
    return note;
}

void TTextPage::ShowEntry(const THistoryEntry &entry)
{
    if (FController->Busy())
        return;
    const int s = FLangs->IndexOfCode(entry.SrcCode);
    const int d = FLangs->IndexOfCode(entry.DstCode);
    if (s >= 0)
        FPair->Source()->setCurrentIndex(s);
    if (d >= 0)
        FPair->Destination()->setCurrentIndex(d);
    FSourceFile.clear();
    FHtmlSource = false;
    FSrc->Pane()->SetText(entry.Source);
    FDst->Pane()->SetText(entry.Translation);
    FShown.reset();
}

// ---------------------------------------------------------------- clipboard

void TTextPage::chkWatchClick()
{
    FWatching = chkWatch->isChecked();
    FClipArmed = FWatching;
}

// Every change of the clipboard: only another program's text, and only while
// nothing runs, is translated. The program's own copy of a result comes back
// here too, marked as its own. A password manager's secret is never read, so
// it never reaches the service. A desktop may tell of the same content again
// (a Wayland compositor when the window gets the focus, XWayland when it is
// shown): only text that differs from what was last seen is taken, so what
// the user typed meanwhile stays.
void TTextPage::ClipboardChanged(const TClipboardChange &change)
{
    if (change.Secret) {
        // Not read here; should it reach the source pane all the same
        // (pasted), it is still not kept.
        FSecretText = FClipboard->Text();
        if (FSecretText && FSecretText->trimmed().isEmpty())
            FSecretText.reset();
    } else if (!change.Own) {
        FSecretText.reset();
    }
    if (!FWatching)
        return;
    if (change.Secret) {
        FLastClipText.reset();
        return;
    }
    const auto text = FClipboard->Text();
    const bool seen = text && FLastClipText && *text == *FLastClipText;
    FLastClipText = text;
    if (change.Own || seen)
        return;
    if (!FClipArmed || FController->Busy() || !btnTrans->isEnabled() || (FWatchBlocked && FWatchBlocked()))
        return;
    // A clipboard left empty by a program that ended holds nothing to read.
    if (!text || text->isEmpty())
        return;
    FSrc->Pane()->SetText(*text);
    FNextKind = TEntryKind::Clipboard;
    btnTrans->Click();
    FNextKind.reset();
}

bool TTextPage::ReadClipboardToSource()
{
    const auto text = FClipboard->Text();
    // A clipboard left empty by a program that ended holds nothing to read.
    if (!text || text->isEmpty())
        return false;
    FSrc->Pane()->SetText(*text);
    FSourceFile.clear();
    return true;
}

void TTextPage::PutSourceText(const QString &text, bool html)
{
    FSourceFile.clear();
    if (html) {
        LoadSourceDocument(text, QUrl());
        FHtmlSource = true;
    } else {
        FSrc->Pane()->SetText(text);
        FHtmlSource = false;
    }
}

void TTextPage::PutTranslation(const QString &source, const QString &translation)
{
    PutSourceText(source, false);
    FDst->Pane()->SetText(translation);
    FShown.reset();
}

void TTextPage::SwapTexts(int from, int to)
{
    const std::optional<TShownTranslation> shown = std::exchange(FShown, std::nullopt);
    if (!shown || shown->From != from || shown->To != to || FHtmlSource)
        return;
    if (FSrc->Pane()->GetText() != shown->Source || FDst->Pane()->GetText() != shown->Translation)
        return;
    // The languages were exchanged already; the texts follow them.
    FSrc->Pane()->SetText(shown->Translation);
    FDst->Pane()->SetText(shown->Source);
    FSourceFile.clear();
    FShown = TShownTranslation {FSrc->Pane()->GetText(), FDst->Pane()->GetText(), to, from};
}

void TTextPage::SetTranslateHint(const QString &hint)
{
    btnTrans->setToolTip(hint);
}

void TTextPage::SetTranslateEnabled(bool enabled)
{
    btnTrans->setEnabled(enabled);
}

TMyTipInfo *TTextPage::Tip() const
{
    return FTip.data();
}

void TTextPage::StopTranslation()
{
    FController->Stop();
}

QString TTextPage::FailureSentence(const QString &format, int failed, int parts, const QString &reason)
{
    return format.arg(failed).arg(parts).arg(reason);
}

QString TTextPage::DetectionSentence(const std::optional<TDetection> &detected, const QString &dstCode) const
{
    if (!detected)
        return {};
    const auto name = [this](const QString &code) {
        const int index = FLangs->IndexOfCode(code);
        return index < 0 ? code : FLangs->At(index).Name;
    };
    if (detected->Sure)
        return FDetectedText.arg(name(detected->Code));
    if (!detected->Code.isEmpty())
        return FDetectedUnsureText.arg(name(detected->Code));
    if (!detected->Other.isEmpty())
        return FDetectedOtherText.arg(name(detected->Other), name(dstCode));
    return FDetectedNoneText.arg(name(dstCode));
}

void TTextPage::ShowOutcome(const QString &fellBack, int failedParts, int partCount,
    const QString &firstFailure, const std::optional<TDetection> &detected, const QString &dstCode,
    bool notCopied, const QString &followed, int memoryLines)
{
    const auto reason = [this](const QString &text) {
        return TranslateReason(text, [this](const QString &key) { return FReasons.Value(key); });
    };
    QStringList notes;
    if (!fellBack.isEmpty())
        notes.append(FFellBackText.arg(reason(fellBack)));
    if (const QString detection = DetectionSentence(detected, dstCode); !detection.isEmpty())
        notes.append(detection);
    if (!followed.isEmpty())
        notes.append(followed);
    if (failedParts > 0)
        notes.append(FailureSentence(FFailedText, failedParts, partCount, reason(firstFailure)));
    if (notCopied)
        notes.append(FNotCopiedText);
    if (memoryLines > 0)
        notes.append(FMemoryText.arg(memoryLines));
    if (!notes.isEmpty())
        ShowTip(FDst, notes.join(u' '));
}

void TTextPage::ShowTip(QWidget *target, const QString &text)
{
    // A balloon that lost activation to the click that brought us here has
    // closed already and only waits to be freed.
    if (FTip)
        FTip->Close();
    const QPoint point = target->mapToGlobal(QPoint(target->width() / 2, target->height() / 2));
    FTip = ShowBalloonTip(text, point, window()->font());
}

// Without the document view, the first document says once why it is shown
// as text.
QString TTextPage::WhyDocumentsAreText()
{
    if (FDocumentsTextSaid)
        return {};
    FDocumentsTextSaid = true;
    const QString reason = DocumentViewUnavailableReason();
    if (reason.isEmpty())
        return {};
    QString text = FDocumentsAsText.arg(reason);
    if (RunsAsRoot())
        text += u' ' + FRunAsUserText;
    return text;
}

// A document into the source pane, with a balloon for what the reader is to
// know: why it is shown as text, and markup past the parser's bounds, which
// is left out as browsers leave it out, but not without a word.
void TTextPage::LoadSourceDocument(const QString &html, const QUrl &baseUrl)
{
    QStringList notes;
    if (const QString why = WhyDocumentsAreText(); !why.isEmpty())
        notes.append(why);
    FSrc->Pane()->LoadDocument(html, baseUrl);
    if (const THtmlLeftOut &leftOut = FSrc->Pane()->MarkupLeftOut(); leftOut.Any())
        notes.append(FMarkupLeftOutText.arg(leftOut.Tags).arg(leftOut.Attributes));
    if (!notes.isEmpty())
        ShowTip(FSrc, notes.join(u' '));
}

bool TTextPage::RefuseService()
{
    if (FServiceRefusal.isEmpty())
        return false;
    ShowBalloonTip(FMsgServiceRefused.arg(FServiceRefusal),
        btnTrans->mapToGlobal(QPoint(btnTrans->width() / 2, 0)), window()->font());
    return true;
}

void TTextPage::RunDocumentTranslation()
{
    FNextKind.reset();
    const auto languages = BeginTranslation();
    if (!languages)
        return;
    const auto [s, d] = *languages;
    TQuWebBrowser *source = FSrc->Pane();
    const QUrl base = source->DocumentBase();
    // The source document's markup may have to be read from its view first;
    // the command goes on when it comes.
    btnTrans->setEnabled(false);
    source->ReadHTML([page = QPointer<TTextPage>(this), base, from = FLangs->At(s).Code,
                         to = FLangs->At(d).Code](const QString &html) {
        if (page)
            page->TranslateDocumentMarkup(html, base, from, to);
    });
}

void TTextPage::TranslateDocumentMarkup(
    const QString &html, const QUrl &base, const QString &from, const QString &to)
{
    TQuWebBrowser *destination = FDst->Pane();
    // The work copy: the source document's markup, translated in place.
    auto document = std::make_shared<THtmlDocument>(html);
    auto *translation = new TDocumentTranslation(document.get(), this);
    // Kept in the history under the name of the file it was opened from.
    if (!translation->TranslateDocument(FController, from, to, QFileInfo(FSourceFile).fileName())) {
        delete translation;
        btnTrans->setEnabled(true);
        return;
    }
    destination->SetText(FWaitText);
    FClipArmed = false;
    connect(translation, &TDocumentTranslation::finished, this,
        [this, translation, document, destination, base, to] {
            translation->deleteLater();
            document->SetCharset(u"utf-8"_s);
            destination->SetRemoteContentAllowed(FOptions->remoteContent);
            destination->LoadDocument(document->Serialize(), base);
            const bool copy = chkAutoCopy->isChecked() && translation->FailedParts() == 0;
            if (copy)
                destination->CopyWholeDocument();
            FClipArmed = true;
            btnTrans->setEnabled(true);
            ShowOutcome(translation->FellBack(), translation->FailedParts(), translation->PartCount(),
                translation->FirstFailure(), translation->Detected(), to, chkAutoCopy->isChecked() && !copy,
                QString(), translation->MemoryLines());
        });
}

// ---------------------------------------------------------------- files

void TTextPage::SetFileDialogs(std::unique_ptr<TFileDialogs> dialogs)
{
    FDialogs = std::move(dialogs);
}

void TTextPage::btnOpenSrcClick()
{
    QString folder = ExistingFolder(FOptions->srcDir);
    if (folder.isEmpty())
        folder = DocumentsFolder();
    FDialogs->GetOpenFileName(this, folder, OpenFilters,
        OpenFilterOfStored(FOptions->srcType.value_or(StoredSupportedType)),
        [this](const QString &fileName, int filterIndex) {
            if (fileName.isEmpty() || !LoadSourceFile(fileName))
                return;
            FOptions->srcDir = FolderOf(fileName);
            FOptions->srcType = StoredOfOpenFilter(filterIndex);
            QString error;
            if (!FOptions->SaveSourceDialog(&error) && FOptions->saveRefusal.isEmpty())
                ReportError(error);
        });
}

bool TTextPage::LoadSourceFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir())
        return false;
    QString error;
    if (IsHtmlFileName(fileName)) {
        if (LoadHtmlSourceFile(fileName, &error))
            return true;
        ShowError(this, error);
        return false;
    }
    FHtmlSource = false;
    const auto text = ReadSourceText(fileName, &error);
    if (!text) {
        FSrc->Pane()->SetText(QString());
        FSourceFile.clear();
        ShowError(this, error);
        return false;
    }
    FSrc->Pane()->SetText(*text);
    FSourceFile = fileName;
    return true;
}

// An HTML file becomes the source pane's document; it is translated as a
// document, its markup kept.
bool TTextPage::LoadHtmlSourceFile(const QString &fileName, QString *error)
{
    FHtmlSource = false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"%1: %2"_s.arg(fileName, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = u"%1: %2"_s.arg(fileName, file.errorString());
        return false;
    }
    FSrc->Pane()->SetRemoteContentAllowed(FOptions->remoteContent);
    LoadSourceDocument(DecodeTextFile(bytes), QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
    FHtmlSource = true;
    FSourceFile = fileName;
    return true;
}

void TTextPage::quwbSrcDropFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir())
        return;
    // A dropped file that cannot be read changes nothing and says nothing.
    if (IsHtmlFileName(fileName)) {
        LoadHtmlSourceFile(fileName, nullptr);
        return;
    }
    FHtmlSource = false;
    if (const auto text = ReadSourceText(fileName)) {
        FSrc->Pane()->SetText(*text);
        FSourceFile = fileName;
    }
}

void TTextPage::SavePane(TQuWebBrowser *pane)
{
    // A document is offered as HTML. The dialog starts in the folder last
    // saved to, else the opened file's, else the user's documents.
    const int type = pane->HasHtmlDocument() ? SaveHtmlType : FOptions->dstType.value_or(1);
    QString folder = ExistingFolder(FOptions->dstDir);
    if (folder.isEmpty() && !FSourceFile.isEmpty())
        folder = QFileInfo(FSourceFile).path();
    if (folder.isEmpty())
        folder = DocumentsFolder();
    const QString name = SuggestedName(pane, type);
    const QString place = name.isEmpty() ? folder : QDir(folder).filePath(name);
    FDialogs->GetSaveFileName(
        this, place, SaveFilters, type, [this, pane](const QString &fileName, int filterIndex) {
            if (fileName.isEmpty())
                return;
            if (filterIndex == 1) {
                SavePaneContent(fileName, filterIndex, pane->GetText());
                return;
            }
            // The markup may have to be read from the document view first.
            pane->ReadHTML([page = QPointer<TTextPage>(this), fileName, filterIndex](const QString &html) {
                if (page)
                    page->SavePaneContent(fileName, filterIndex, html);
            });
        });
}

QString TTextPage::SuggestedName(TQuWebBrowser *pane, int type) const
{
    if (FSourceFile.isEmpty())
        return QString();
    const QFileInfo opened(FSourceFile);
    QString base = opened.completeBaseName();
    if (pane == FDst->Pane()) {
        const int d = FPair->Destination()->currentIndex();
        if (d > 0 && d < FLangs->Size())
            base += u'.' + FLangs->At(d).Code;
    }
    QString suffix = u"txt"_s;
    if (type == SaveHtmlType)
        suffix = IsHtmlFileName(FSourceFile) ? opened.suffix() : u"htm"_s;
    return base + u'.' + suffix;
}

void TTextPage::SavePaneContent(const QString &fileName, int filterIndex, const QString &content)
{
    QString error;
    if (!SaveTextFile(fileName, content, &error)) {
        ShowError(this, error);
        return;
    }
    FOptions->dstDir = FolderOf(fileName);
    FOptions->dstType = filterIndex;
    if (!FOptions->SaveDestinationDialog(&error) && FOptions->saveRefusal.isEmpty())
        ReportError(error);
}
