#pragma once

#include "detect/LanguageDetector.h"
#include "history/HistoryEntry.h"
#include "languages/LanguageData.h"
#include "look/QuPanel.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QCheckBox;
class TFileDialogs;
class TLanguagePair;
class TLangList;
class TClipboard;
class TMyTipInfo;
struct TClipboardChange;
class TPaneView;
class TQuSpeedButton;
class TQuWebBrowser;
class TSpeaker;
class TTranslationController;
struct TOptions;

// The Text page: the source and destination panes with their tools, the
// two language pickers, the Translate command and the clipboard options.
// Files open into the source pane from its tools, its menu or a drop.
class TTextPage : public TQuPaintPanel
{
    Q_OBJECT

public:
    TTextPage(TTranslationController *controller, TOptions *options, const TLangList *langs,
        QWidget *parent = nullptr);
    ~TTextPage() override;

    // The source pane's tool buttons, which the window shows beside the
    // page buttons.
    QWidget *SourceTools() const;

    // Places the panes and the rows between and below them for the page's size.
    void Arrange();
    TLanguagePair *Languages() const { return FPair; }
    // The keyboard's focus to the source pane.
    void FocusSource();
    void retranslate(const TLanguageSection &section);
    void btnTransClick();
    void RunTextTranslation();
    // Stops a running translation: what came back stays, the rest of the
    // source follows as it is.
    void StopTranslation();

    // Translates the source pane's HTML document run by run, its markup
    // kept, into the destination pane.
    void RunDocumentTranslation();
    bool Busy() const;
    // The balloon last shown on the page, while it is up.
    TMyTipInfo *Tip() const;
    // The sentence shown when parts of a text could not be translated.
    static QString FailureSentence(const QString &format, int failed, int parts, const QString &reason);
    QString WaitText() const { return FWaitText; }

    void btnOpenSrcClick();
    // Puts a file in the source pane; false when it could not be read.
    bool LoadSourceFile(const QString &fileName);
    void quwbSrcDropFile(const QString &fileName);
    void SavePane(TQuWebBrowser *pane);
    bool HtmlSource() const { return FHtmlSource; }
    // The dialogs the file commands show; tests answer them.
    void SetFileDialogs(std::unique_ptr<TFileDialogs> dialogs);
    // Why the service settings cannot be used, naming the setting and its
    // value; while set, Translate sends nothing and shows it in a balloon.
    void SetServiceRefusal(const QString &refusal) { FServiceRefusal = refusal; }

    // The clipboard watch: switched on and off with chkWatch; while on,
    // text copied anywhere is put into the source pane and translated.
    void chkWatchClick();
    // The clipboard's text into the source pane; false when it holds none.
    bool ReadClipboardToSource();
    // What else keeps the watch from acting (the About box being open).
    void SetWatchBlocker(std::function<bool()> blocked) { FWatchBlocked = std::move(blocked); }
    // Text from another program: plain text, or an HTML document that is
    // then translated as a document.
    void PutSourceText(const QString &text, bool html);
    // A text and its translation, made elsewhere, into the two panes.
    void PutTranslation(const QString &source, const QString &translation);
    // The translate hotkey, named on the Translate button.
    void SetTranslateHint(const QString &hint);
    // Translate takes clicks, or not (while another page's run goes on).
    void SetTranslateEnabled(bool enabled);
    // What started the next translation (the translate hotkey, the
    // browser), for the history; the Translate button's own is Text.
    void SetNextKind(TEntryKind kind) { FNextKind = kind; }
    // Puts a kept translation back: its texts into the panes, its languages
    // into the pickers.
    void ShowEntry(const THistoryEntry &entry);

    // Speaks the pane's text with a voice of its language, sentence by
    // sentence; Stop while it is spoken. A source to be detected is told on
    // this computer first. No voice or no service: a balloon says which,
    // and what to install.
    void SpeakPane(TPaneView *view);
    void StopSpeaking();
    TSpeaker *Speaker() const { return FSpeaker; }
    TPaneView *SourceView() const { return FSrc; }
    TPaneView *DestinationView() const { return FDst; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<std::pair<int, int>> BeginTranslation();
    void ShowTip(QWidget *target, const QString &text);
    // Says over the destination pane that the translation went on with
    // Apertium on this computer, what language the text was taken to be in
    // for it (dstCode the destination), how many parts kept their source
    // text, and that such a result was not copied to the clipboard.
    // followed: the sentence that says the destination followed the
    // language detected, empty when it did not.
    void ShowOutcome(const QString &fellBack, int failedParts, int partCount, const QString &firstFailure,
        const std::optional<TDetection> &detected, const QString &dstCode, bool notCopied,
        const QString &followed = {}, int memoryLines = 0);
    // What a detection on this computer found, in a sentence; empty when
    // there was none.
    QString DetectionSentence(const std::optional<TDetection> &detected, const QString &dstCode) const;

    bool RefuseService();
    // The language a pane's text is spoken in: the picker's, or for a source
    // to be detected the one told on this computer; empty when none.
    QString SpeechLanguage(TPaneView *view, const QString &text) const;
    void SpeechFailed(int problem, const QString &detail);

    TSpeaker *FSpeaker = nullptr;
    TPaneView *FSpoken = nullptr; // the pane being spoken
    bool FSpeechPrepared = false;
    QString FSpeakNoVoiceText = QStringLiteral(
        "No voice speaks %1 on this computer: espeak-ng has none. Install a speech-dispatcher voice for it.");
    QString FSpeakNoServiceText = QStringLiteral(
        "No speech service answers. Install the packages speech-dispatcher, speech-dispatcher-espeak-ng and "
        "qt6-speech-speechd-plugin.");
    QString FSpeakNoLanguageText =
        QStringLiteral("The language of the text could not be told: choose the source language.");

    QString FServiceRefusal;
    QString FMsgServiceRefused = QStringLiteral("Nothing was sent: this service setting cannot be used: %1");
    QString FFellBackText = QStringLiteral(
        "The web service could not be reached (%1): translated with Apertium on this computer.");
    QString FDetectedText = QStringLiteral("The source language was detected on this computer: %1.");
    QString FDetectedUnsureText = QStringLiteral("The source language was detected on this computer as %1, "
                                                 "but the text is too short or mixed to be sure.");
    QString FDetectedOtherText = QStringLiteral(
        "The text seems to be in %1, which Apertium on this computer does not translate into %2.");
    QString FDetectedNoneText = QStringLiteral(
        "The text is in none of the languages that Apertium on this computer translates into %1.");
    QString FNotCopiedText = QStringLiteral("Nothing was copied to the clipboard.");
    QString FDetectFollowedText =
        QStringLiteral("Apertium on this computer does not translate %1 into %2: translated into %3.");

    bool LoadHtmlSourceFile(const QString &fileName, QString *error);
    // The name the Save dialog offers for a pane's content of this type:
    // after the file opened into the source pane, the destination's with its
    // language's code; empty when no file was opened.
    QString SuggestedName(TQuWebBrowser *pane, int type) const;
    // After a swap of the languages from, to: when the destination pane
    // shows the translation of the source pane's text between them, the
    // panes exchange their texts too.
    void SwapTexts(int from, int to);
    void TranslateDocumentMarkup(
        const QString &html, const QUrl &base, const QString &from, const QString &to);
    void SavePaneContent(const QString &fileName, int filterIndex, const QString &content);

    TTranslationController *FController;
    TOptions *FOptions;
    const TLangList *FLangs;
    std::unique_ptr<TFileDialogs> FDialogs;
    TPaneView *FSrc = nullptr;
    TPaneView *FDst = nullptr;
    TLanguagePair *FPair = nullptr;
    TQuSpeedButton *btnTrans = nullptr;
    QCheckBox *chkWatch = nullptr;
    QCheckBox *chkAutoCopy = nullptr;
    QString FWaitText;
    QString FProgressText;
    QString FStopCaption;
    QString FTransCaption;
    QString FFailedText;
    // The interface language's words for the reasons a part failed.
    TLanguageSection FReasons;
    QString FChooseDstText;
    QString FSwapDetectText;
    QString FDocumentsAsText = QStringLiteral("Documents are shown as text: %1.");
    QString FRunAsUserText = QStringLiteral("Start Quillory as your own user to see them as documents.");
    QString FMarkupLeftOutText = QStringLiteral(
        "Markup past the parser's bounds was left out: %1 tags nested deeper than 512 levels (the text "
        "inside kept) and %2 attributes after the first 128 of a tag.");
    bool FDocumentsTextSaid = false;
    QString WhyDocumentsAreText();
    void LoadSourceDocument(const QString &html, const QUrl &baseUrl);
    QPointer<TMyTipInfo> FTip;
    bool FStopping = false; // the Translate button stops the running translation
    bool FHtmlSource = false;
    // The file the source pane's text or document was opened from.
    QString FSourceFile;
    // The last text translation while the panes show it: the source pane's
    // text, the destination pane's, and the two languages.
    struct TShownTranslation
    {
        QString Source;
        QString Translation;
        int From = -1;
        int To = -1;
    };
    std::optional<TShownTranslation> FShown;
    bool FClipArmed = false;
    std::optional<TEntryKind> FNextKind;
    // What the history is told of the next translation, FNextKind taken.
    THistoryNote TakeNote(const QString &text);
    // The clipboard's text when a password manager marked it secret: never
    // kept in the history, wherever it is translated from.
    std::optional<QString> FSecretText;
    QString FMemoryText = QStringLiteral("%1 lines were taken from earlier translations.");
    void ClipboardChanged(const TClipboardChange &change);
    std::unique_ptr<TClipboard> FClipboard;
    bool FWatching = false;
    // The clipboard's text at its last change, whoever made it.
    std::optional<QString> FLastClipText;
    std::function<bool()> FWatchBlocked;
};
