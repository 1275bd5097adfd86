/*
 * Carries one request at a time from a hotkey to the popup. Start notes the focused window and
 * asks for the primary selection, TextRead checks what came and hands it to the controller, and
 * Translated shows the job's result and, for a replacement, goes on to StartPaste, whose outcome
 * comes back in Pasted. Signals join these steps, so members keep the state between them: FRequest
 * numbers the request so that late job signals can be told apart, FReplace says whether to paste
 * at the end, and FFocus says into which window.
 */
#include "window/SelectionTranslation.h"

#include "engine/TranslationController.h"
#include "http/FailureReasons.h"
#include "look/LanguagePicker.h"
#include "platform/gui/DesktopSelection.h"
#include "platform/gui/DismissWatch.h"
#include "platform/gui/GuiBackends.h"
#include "window/FmSelection.h"

#include <QCursor>

using namespace Qt::StringLiterals;

TSelectionTranslation::TSelectionTranslation(
    TTranslationController *controller, const TLangList *langs, TLanguagePair *pair, QObject *parent)
    : QObject(parent)
    , FController(controller)
    , FLangs(langs)
    , FPair(pair)
    , FSelection(CreateDesktopSelection())
    , FPaste(CreateSelectionPaste())
    , FDismiss(CreateDismissWatch())
    , FPopup(new TFmSelection)
{
    // Children as well, so that the desktop tests can find them.
    FSelection->setParent(this);
    // Having two owners does not delete these twice: the unique_ptr members go before ~QObject
    // clears its children, and each object leaves the child list as it goes.
    FPaste->setParent(this);
    FDismiss->setParent(this);
    connect(FSelection.get(), &TDesktopSelection::textRead, this, &TSelectionTranslation::TextRead);
    connect(FPaste.get(), &TSelectionPaste::pasted, this, &TSelectionTranslation::Pasted);
    connect(FDismiss.get(), &TDismissWatch::dismissed, FPopup, &QWidget::hide);
    connect(FPopup, &TFmSelection::closed, this, [this] {
        FDismiss->Stop();
        // What the request still brings is for no one now.
        if (!FPasting)
            ++FRequest;
    });
    connect(FPopup, &TFmSelection::copyClicked, this, [this] {
        CopyTextToClipboard(FPopup->Translation());
        FPopup->ShowNote(Text(u"MSG_SEL_COPIED", u"Copied to the clipboard."_s));
    });
    connect(FPopup, &TFmSelection::replaceClicked, this, &TSelectionTranslation::ReplaceShown);
    connect(FPopup, &TFmSelection::openClicked, this, [this] {
        const QString translation = FPopup->Translation();
        FPopup->hide();
        Q_EMIT openRequested(FSource, translation);
    });
}

TSelectionTranslation::~TSelectionTranslation()
{
    // A widget cannot be the child of a plain QObject, so the popup is deleted by hand. In the
    // destructor's body the members its closed handler uses are still alive.
    delete FPopup;
}

QString TSelectionTranslation::Text(const char16_t *key, const QString &fallback) const
{
    // The fallback works key by key, so a language section that lacks one sentence shows only that
    // one in English.
    const QString name = QString::fromUtf16(key);
    return FSection.Given(name) ? FSection.Value(name) : fallback;
}

void TSelectionTranslation::retranslate(const TLanguageSection &section)
{
    FSection = section;
    FPopup->SetCaptions(Text(u"BTN_SEL_COPY", u"Copy"_s), Text(u"BTN_SEL_REPLACE", u"Replace"_s),
        Text(u"BTN_SEL_OPEN", u"Open in Quillory"_s), Text(u"MSG_SEL_WAIT", u"Translating…"_s));
}

void TSelectionTranslation::TranslateSelection()
{
    Start(false);
}

void TSelectionTranslation::ReplaceSelection()
{
    Start(true);
}

void TSelectionTranslation::Start(bool replace)
{
    // The hotkey again closes the popup, and drops what it waited for.
    if (FPopup->isVisible() && !replace) {
        FPopup->hide();
        return;
    }
    // The pasted signal carries no request number, so a second paste's result could not be told
    // from the first's.
    if (FPasting)
        return;
    ++FRequest;
    FReplace = replace;
    FSource.clear();
    // Asked before the popup shows, since the popup might take the focus itself.
    FFocus = FPaste->FocusedWindow();
    const int s = FPair->Source()->currentIndex();
    const int d = FPair->Destination()->currentIndex();
    // Destination index 0 passes here because this only fills the caption; TextRead refuses it
    // before translating.
    if (s >= 0 && d >= 0 && s < FLangs->Size() && d < FLangs->Size())
        FPopup->ShowPair(FLangs->At(s).Name + u" → "_s + FLangs->At(d).Name);
    // The number of parts is unknown until there is a job, so the popup starts at 0 of 1.
    FPopup->ShowProgress(0, 1);
    FPopup->ShowAt(QCursor::pos());
    // Comes after ShowAt, so that the geometry is that of the popup in its place.
    FDismiss->Start(FPopup->geometry());
    if (!FSelection->IsAvailable()) {
        Say(Text(u"MSG_SEL_NONE_HERE", u"This desktop gives no program the selected text."_s));
        return;
    }
    FSelection->ReadText(TDesktopSelection::TKind::Primary);
}

void TSelectionTranslation::Say(const QString &sentence)
{
    FPopup->ShowSentence(sentence);
    Q_EMIT shown();
}

void TSelectionTranslation::TextRead(const TSelectionRead &read)
{
    // An answer that arrives after the popup was closed is dropped.
    if (!FPopup->isVisible())
        return;
    using TOutcome = TSelectionRead::TOutcome;
    switch (read.Outcome) {
    case TOutcome::Read:
        break;
    case TOutcome::Empty:
        Say(Text(u"MSG_SEL_EMPTY", u"Nothing is selected."_s));
        return;
    case TOutcome::Secret:
        Say(Text(u"MSG_SEL_SECRET", u"The selection is marked as a secret: it was not read."_s));
        return;
    case TOutcome::TooLarge:
        // A language file may mark the number's place with %s, which becomes %1 for arg() to fill.
        // The integer division gives whole megabytes: a limit of 2621440 bytes would read as 2.
        Say(Text(u"MSG_SEL_TOO_LARGE", u"The selection is larger than %1 MB: it was not translated."_s)
                .replace(u"%s"_s, u"%1"_s)
                .arg(TDesktopSelection::MaxTextBytes / (1024 * 1024)));
        return;
    case TOutcome::NoAnswer:
        Say(Text(u"MSG_SEL_NO_ANSWER", u"The program that holds the selection did not give it."_s));
        return;
    case TOutcome::Unavailable:
        Say(Text(u"MSG_SEL_NONE_HERE", u"This desktop gives no program the selected text."_s));
        return;
    }
    // White space alone counts as no selection. The trimming serves this test only: the job gets
    // the text as it was read.
    if (read.Text.trimmed().isEmpty()) {
        Say(Text(u"MSG_SEL_EMPTY", u"Nothing is selected."_s));
        return;
    }
    const int s = FPair->Source()->currentIndex();
    const int d = FPair->Destination()->currentIndex();
    // The languages are read again here, as they may have changed since Start. Index 0 is no valid
    // destination but is accepted as a source.
    if (d <= 0 || s < 0 || s >= FLangs->Size() || d >= FLangs->Size()) {
        Say(Text(u"MSG_CHOOSE_DST", u"Please choose the language to translate into."_s));
        return;
    }
    const QString srcCode = FLangs->At(s).Code;
    const QString dstCode = FLangs->At(d).Code;
    if (const QString refusal = FController->RefusePair(srcCode, dstCode); !refusal.isEmpty()) {
        Say(refusal);
        return;
    }
    TTranslationJob *job = FController->TranslateText(read.Text, srcCode, dstCode);
    if (!job) {
        Say(Text(u"MSG_SEL_BUSY", u"Another translation is running: try again when it has ended."_s));
        return;
    }
    // Set only once a job has taken the text, so openRequested does not pass on a selection that
    // was refused.
    FSource = read.Text;
    FJob = job;
    // Both handlers keep their own copy of the number. If this job belongs to request 4 and a
    // replace request raises FRequest to 5, its later signals compare 4 with 5 and leave the popup
    // alone.
    const int request = FRequest;
    FPopup->ShowProgress(0, job->Total());
    connect(job, &TTranslationJob::progress, this, [this, request](int done, int total) {
        if (request == FRequest)
            FPopup->ShowProgress(done, total);
    });
    connect(job, &TTranslationJob::finished, this, [this, request, job] {
        if (request == FRequest)
            Translated(job);
    });
}

void TSelectionTranslation::Translated(TTranslationJob *job)
{
    const QString result = job->Result();
    // One failed part holds back the whole translation: the return comes before StartPaste, so a
    // partial text never replaces the selection.
    if (job->FailedParts() > 0 || result.trimmed().isEmpty()) {
        const QString reason =
            TranslateReason(job->FirstFailure(), [this](const QString &key) { return FSection.Value(key); });
        // The reason goes in last, so a percent sign with a digit inside it is not taken for a
        // place to fill.
        Say(Text(u"MSG_PARTS_FAILED", u"%1 of %2 parts could not be translated: %3."_s)
                .arg(job->FailedParts())
                .arg(job->PartCount())
                .arg(reason));
        return;
    }
    FPopup->ShowTranslation(result);
    Q_EMIT shown();
    // StartPaste takes its text from the popup, so ShowTranslation has to come first.
    if (FReplace)
        StartPaste();
}

void TSelectionTranslation::ReplaceShown()
{
    if (FPopup->Translation().isEmpty() || FPasting)
        return;
    // A click into the popup may have taken the focus: it goes back to
    // where the selection was before the keys are sent.
    FPopup->hide();
    FPaste->ReturnFocus(FFocus);
    StartPaste();
}

void TSelectionTranslation::StartPaste()
{
    bool shifted = false;
    const QStringList names = FPaste->WindowClass(FFocus);
    // Whole class names are compared, without regard to case: "Konsole" in the list matches a
    // window class "konsole", but "kons" does not. One match is enough.
    for (const QString &name : names)
        for (const QString &terminal : std::as_const(FShiftClasses))
            if (name.compare(terminal, Qt::CaseInsensitive) == 0)
                shifted = true;
    // Set before the call, so that a result reported during Paste itself would still leave the
    // flag cleared by Pasted.
    FPasting = true;
    FPopup->ShowNote(Text(u"MSG_SEL_REPLACING", u"Replacing the selection…"_s));
    FPaste->Paste(FPopup->Translation(), FFocus, shifted);
}

void TSelectionTranslation::Pasted(TSelectionPaste::TResult result)
{
    FPasting = false;
    using TResult = TSelectionPaste::TResult;
    QString note;
    switch (result) {
    case TResult::Pasted:
        FPopup->hide();
        break;
    case TResult::FocusMoved:
        note = Text(u"MSG_SEL_FOCUS_MOVED", u"Another window has the focus now: nothing was pasted."_s);
        break;
    case TResult::ClipboardKept:
        note = Text(u"MSG_SEL_CLIPBOARD_KEPT",
            u"The clipboard's content could not be kept aside: nothing was pasted, and the clipboard is as it was."_s);
        break;
    case TResult::NotTaken:
        note = Text(u"MSG_SEL_NOT_TAKEN",
            u"The window did not take the translation: its text and the clipboard are as they were."_s);
        break;
    case TResult::LeftOnClipboard:
        note = Text(u"MSG_SEL_PRESS_PASTE", u"The translation is on the clipboard: press Ctrl+V."_s);
        break;
    case TResult::Unavailable:
        note = Text(u"MSG_SEL_NO_PASTE", u"This desktop lets no program paste into another."_s);
        break;
    }
    // The note stays empty only after a successful paste. For the other results the popup comes
    // back at the pointer if it was hidden, as ReplaceShown does before pasting.
    if (!note.isEmpty()) {
        if (!FPopup->isVisible())
            FPopup->ShowAt(QCursor::pos());
        FPopup->ShowNote(note);
    }
    Q_EMIT replaced(result);
}
