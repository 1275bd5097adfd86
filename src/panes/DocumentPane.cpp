/*
 * Runs a pane that shows its content in one of two widgets: a QTextEdit for plain text, or a
 * document view made when the first HTML document is loaded. FViewShown says which one is live,
 * and the commands, getters and state queries branch on it. The view reports its text and command
 * state through client callbacks, which are cached so that the getters answer at once, while
 * markup edited in the view has to be fetched through ReadHTML. FDocumentHtml keeps the markup
 * last known; an edit in the text editor empties it, and GetHTML then builds markup from the
 * editor. New content goes in after ClearDocument, which brings the text editor back.
 */
#include "panes/DocumentPane.h"

#include "document/HtmlDocument.h"
#include "panes/PrintDialogs.h"
#include "platform/ErrorReport.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString BlankTitle = u"New Document"_s;
// The first question to the clipboard waits until the window has been on
// the screen for a moment: nothing can be pasted sooner.
constexpr int PasteFirstAskMs = 100;
// The browser prints through an image of each page; this keeps it sharp
// without making the job huge.
constexpr int DocumentPrintDpi = 300;

// Shared by all panes. MakeView asks it only when a pane has no view yet, so switching it off
// leaves existing views in use.
bool DocumentViewAllowed = true;

} // namespace

void TQuWebBrowser::SetDocumentViewAllowed(bool allowed)
{
    DocumentViewAllowed = allowed;
}

TQuWebBrowser::TQuWebBrowser(QWidget *parent)
    : QWidget(parent)
    , FEditor(new QTextEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FEditor);
    FEditor->setFrameShape(QFrame::NoFrame);
    // Pasted or dropped rich text enters the editor as plain text.
    FEditor->setAcceptRichText(false);
    FEditor->setReadOnly(true);
    FEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    FEditor->installEventFilter(this);
    // Keys arrive at the editor itself but painting and drops at its viewport, so the filter has
    // to sit on both.
    FEditor->viewport()->installEventFilter(this);
    setFocusProxy(FEditor);
    connect(FEditor, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (FPopupMenu)
            FPopupMenu->popup(FEditor->viewport()->mapToGlobal(pos));
    });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TQuWebBrowser::RefreshPaste);
    // setHtml raises textChanged as well, so LoadDocument and ViewGone hold FLoading true around
    // it; otherwise the markup they keep would be emptied here.
    connect(FEditor, &QTextEdit::textChanged, this, [this] {
        // Edited in the pane: the editor's own markup is the document now.
        if (!FLoading)
            FDocumentHtml.clear();
    });
    // The three signals share one type, so one list can hold them. Their bool is dropped, because
    // CanUndo, CanRedo and CanCopy ask the editor afresh.
    for (auto changed : {&QTextEdit::undoAvailable, &QTextEdit::redoAvailable, &QTextEdit::copyAvailable})
        connect(FEditor, changed, this, &TQuWebBrowser::commandStateChanged);
    connect(FEditor, &QTextEdit::textChanged, this, &TQuWebBrowser::commandStateChanged);
}

TQuWebBrowser::~TQuWebBrowser()
{
    // The view goes first, saying nothing more to a pane half gone.
    if (FView) {
        FView->SetClient(nullptr);
        // Deleted here and not left to QWidget's destructor, which deletes child widgets only
        // after this class's own members are gone.
        delete FView->Widget();
    }
}

// Returns the pane's view, making it on first need and reusing it afterwards. Null tells
// LoadDocument to show the markup in the text editor.
TDocumentView *TQuWebBrowser::MakeView()
{
    if (FView || !DocumentViewAllowed)
        return FView;
    TDocumentViewFactory *factory = DocumentViewFactory();
    if (!factory)
        return nullptr;
    FView = factory->CreateView(this);
    QWidget *widget = FView->Widget();
    // Both widgets share the one layout, so the view stays hidden until ShowView swaps it with the
    // editor.
    widget->hide();
    layout()->addWidget(widget);
    widget->installEventFilter(this);
    // Covers the widgets that exist now, at any depth; eventFilter adds those that the view's
    // widget gains later.
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
    widget->setAcceptDrops(true);
    connect(widget, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (FPopupMenu)
            FPopupMenu->popup(FView->Widget()->mapToGlobal(pos));
    });
    FView->SetClient(this);
    return FView;
}

void TQuWebBrowser::DocumentLoaded(bool ok)
{
    Q_EMIT documentShown(ok);
}

void TQuWebBrowser::DocumentStateChanged(const TDocumentViewState &state)
{
    FViewState = state;
    Q_EMIT commandStateChanged();
}

// From here on ReadHTML asks the view instead of answering from FDocumentHtml. The flag outlasts a
// read, and LoadDocument resets it.
void TQuWebBrowser::DocumentEdited()
{
    FViewEdited = true;
}

void TQuWebBrowser::DocumentTextChanged(const QString &text)
{
    FViewText = text;
    Q_EMIT commandStateChanged();
}

void TQuWebBrowser::DocumentProcessGone()
{
    ViewGone();
}

// Swaps the two widgets. A real change needs FView to be set; a call that changes nothing returns
// before touching it. FViewShown is updated before the signal, so listeners that query the pane
// get the new widget's answers.
void TQuWebBrowser::ShowView(bool show)
{
    if (show == FViewShown)
        return;
    FViewShown = show;
    QWidget *view = FView->Widget();
    QWidget *shown = show ? view : static_cast<QWidget *>(FEditor);
    (show ? static_cast<QWidget *>(FEditor) : view)->hide();
    shown->show();
    setFocusProxy(shown);
    Q_EMIT commandStateChanged();
}

QWidget *TQuWebBrowser::DocumentWidget() const
{
    return FView ? FView->Widget() : nullptr;
}

void TQuWebBrowser::SetRemoteContentAllowed(bool allowed)
{
    // Kept for a view that does not exist yet; LoadDocument hands it over before each load.
    FRemoteAllowed = allowed;
    if (FView)
        FView->SetRemoteAllowed(allowed);
}

void TQuWebBrowser::ViewGone()
{
    // The reads waiting for the view get the markup last known.
    while (!FReads.empty())
        FinishRead(FReads.begin()->first, FDocumentHtml);
    if (!FViewShown)
        return;
    ShowView(false);
    FLoading = true;
    FEditor->setHtml(FDocumentHtml);
    FLoading = false;
}

// Needed before the pane's content can be read as HTML or copied to another pane: GetHTML answers
// empty and CopyDocumentFrom copies nothing while FHasDocument is false.
void TQuWebBrowser::InitDocument()
{
    ClearDocument();
    FHasDocument = true;
    SetDesignMode(true);
}

void TQuWebBrowser::ClearDocument()
{
    if (FViewShown)
        ShowView(false);
    FBaseUrl.clear();
    FHtmlDocument = false;
    FDocumentHtml.clear();
    FEditor->clear();
    FEditor->document()->setMetaInformation(QTextDocument::DocumentTitle, BlankTitle);
}

void TQuWebBrowser::SetText(const QString &text)
{
    ClearDocument();
    FEditor->setPlainText(text);
    FEditor->document()->setMetaInformation(QTextDocument::DocumentTitle, BlankTitle);
}

QString TQuWebBrowser::GetText() const
{
    return FViewShown ? FViewText : FEditor->toPlainText();
}

bool TQuWebBrowser::HasText() const
{
    return FViewShown ? !FViewText.isEmpty() : !FEditor->document()->isEmpty();
}

// Answers without waiting. While the view is shown this is the markup last known, which may lack
// recent edits; ReadHTML fetches those.
QString TQuWebBrowser::GetHTML() const
{
    if (!FHasDocument)
        return {};
    if (FViewShown || !FDocumentHtml.isEmpty())
        return FDocumentHtml;
    // The body as the editor writes it, in the frame of the blank template.
    const QString html = FEditor->document()->toHtml();
    // The tag is searched for without its closing bracket because it may carry attributes. With
    // the tag at 6, its bracket at 21 and the end tag at 31, mid(22, 9) takes the nine characters
    // between them. If either tag is missing the body is empty.
    const qsizetype bodyTag = html.indexOf(u"<body"_s);
    const qsizetype bodyStart = bodyTag < 0 ? -1 : html.indexOf(u'>', bodyTag);
    const qsizetype bodyEnd = html.lastIndexOf(u"</body>"_s);
    const QString body =
        bodyStart >= 0 && bodyEnd > bodyStart ? html.mid(bodyStart + 1, bodyEnd - bodyStart - 1) : QString();
    const QString title = FEditor->document()->metaInformation(QTextDocument::DocumentTitle).toHtmlEscaped();
    return u"<HTML><HEAD><TITLE>"_s + title + u"</TITLE></HEAD>\r\n<BODY>"_s + body + u"</BODY></HTML>"_s;
}

// Calls done once with the current markup: before returning when the view holds no edits,
// otherwise later. The view's answer, the timeout and the loss of the view compete, and the first
// to reach FinishRead wins. If the pane is destroyed first, done is not called.
void TQuWebBrowser::ReadHTML(std::function<void(const QString &html)> done)
{
    if (!FViewShown || !FViewEdited) {
        done(GetHTML());
        return;
    }
    const quint64 id = ++FNextRead;
    FReads.emplace(id, std::move(done));
    // The fallback markup is looked up when the timer fires, not when it is set.
    QTimer::singleShot(FReadTimeoutMs, this, [this, id] { FinishRead(id, FDocumentHtml); });
    FView->ReadHtml([pane = QPointer<TQuWebBrowser>(this), id, load = FLoads](const QString &html) {
        if (!pane)
            return;
        // An answer is kept only for the document it was asked of. A read begun at load 3 and
        // answered after load 4 must not overwrite the newer markup. FViewShown covers
        // ClearDocument, which does not raise the count.
        if (load == pane->FLoads && pane->FViewShown)
            pane->FDocumentHtml = html;
        pane->FinishRead(id, html);
    });
}

void TQuWebBrowser::FinishRead(quint64 id, const QString &html)
{
    const auto read = FReads.find(id);
    if (read == FReads.end())
        return;
    // The callback is moved out and its entry erased before it runs, so it may start another read,
    // and a later finisher with the same id finds nothing to call.
    const std::function<void(const QString &)> done = std::move(read->second);
    FReads.erase(read);
    done(html);
}

void TQuWebBrowser::CopyDocumentFrom(TQuWebBrowser *source)
{
    // Cleared before the source is looked at, so a null source or one without a document leaves
    // this pane blank.
    ClearDocument();
    if (!source || !source->FHasDocument)
        return;
    if (source->FViewShown) {
        // With unread edits in the source's view the copy arrives later, and this pane stays blank
        // until then. The base address is taken now, since the source may hold another document by
        // that time.
        source->ReadHTML(
            [pane = QPointer<TQuWebBrowser>(this), base = source->FBaseUrl](const QString &html) {
                if (pane)
                    pane->LoadDocument(html, base);
            });
        return;
    }
    // The source shows an unedited document in its text editor; the kept markup is used because
    // the editor holds only the part of HTML that Qt supports.
    if (source->FHtmlDocument && !source->FDocumentHtml.isEmpty()) {
        LoadDocument(source->FDocumentHtml, source->FBaseUrl);
        return;
    }
    // Plain or edited text: the clone becomes a child of this editor, independent of the source.
    FEditor->setDocument(source->FEditor->document()->clone(FEditor));
}

void TQuWebBrowser::LoadDocument(const QString &html, const QUrl &baseUrl)
{
    ClearDocument();
    const THtmlDocument document(html);
    FHtmlDocument = true;
    // The parser's output is kept, not the text passed in, so GetHTML may differ from html.
    FDocumentHtml = document.Serialize();
    FMarkupLeftOut = document.LeftOut();
    FBaseUrl = baseUrl;
    // Marks reads still under way as belonging to the previous document.
    ++FLoads;
    if (TDocumentView *view = MakeView()) {
        // Until the page reports its own text, the text the markup gives.
        FViewText = document.Body() ? document.Body()->InnerText() : QString();
        FViewState = {};
        FViewEdited = false;
        // Permission and editability go in before Load, so the page starts under this pane's
        // settings.
        view->SetRemoteAllowed(FRemoteAllowed);
        view->SetEditable(FDesignMode);
        view->Load(FDocumentHtml, baseUrl);
        ShowView(true);
        Q_EMIT commandStateChanged();
        return;
    }
    FLoading = true;
    FEditor->setHtml(html);
    FLoading = false;
    // The editor has no load callback, so the signal that DocumentLoaded raises for a view is
    // raised here, before the method returns.
    Q_EMIT documentShown(true);
}

void TQuWebBrowser::CopyWholeDocument()
{
    ReadHTML([pane = QPointer<TQuWebBrowser>(this)](const QString &html) {
        if (!pane)
            return;
        auto *data = new QMimeData;
        data->setHtml(html);
        data->setText(pane->GetText());
        // The clipboard takes ownership of data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
    });
}

void TQuWebBrowser::InsertLineBreak()
{
    if (FViewShown) {
        FView->Run(TDocumentCommand::InsertLineBreak);
        return;
    }
    QTextCursor cursor = FEditor->textCursor();
    // A line separator breaks the line inside the same paragraph. textCursor returns a copy, so it
    // is set back to place the caret after the break.
    cursor.insertText(QString(QChar::LineSeparator));
    FEditor->setTextCursor(cursor);
}

void TQuWebBrowser::SetDesignMode(bool editable)
{
    if (editable == FDesignMode)
        return;
    // Applied to both widgets, so a later swap keeps the mode; a view made afterwards gets it in
    // LoadDocument.
    FDesignMode = editable;
    FEditor->setReadOnly(!editable);
    if (FView)
        FView->SetEditable(editable);
    Q_EMIT commandStateChanged();
}

void TQuWebBrowser::Copy()
{
    if (FViewShown)
        FView->Run(TDocumentCommand::Copy);
    else
        FEditor->copy();
}

void TQuWebBrowser::Cut()
{
    if (FViewShown)
        FView->Run(TDocumentCommand::Cut);
    else
        FEditor->cut();
}

void TQuWebBrowser::Paste()
{
    if (FViewShown)
        FView->Run(TDocumentCommand::Paste);
    else
        FEditor->paste();
}

void TQuWebBrowser::SelectAll()
{
    if (FViewShown)
        FView->Run(TDocumentCommand::SelectAll);
    else
        FEditor->selectAll();
}

void TQuWebBrowser::Undo()
{
    if (FViewShown)
        FView->Run(TDocumentCommand::Undo);
    else
        FEditor->undo();
}

void TQuWebBrowser::Redo()
{
    if (FViewShown)
        FView->Run(TDocumentCommand::Redo);
    else
        FEditor->redo();
}

void TQuWebBrowser::Print()
{
    // The dialog is shown without waiting for it; the document is printed
    // when it is accepted.
    QString error;
    TPrintDialogs *dialogs = PrintDialogs(&error);
    if (!dialogs) {
        ReportError(u"Cannot print: %1"_s.arg(error));
        return;
    }
    // The resolution is chosen as the dialog opens, but the callback asks FViewShown again, since
    // the pane may show something else by the time the dialog is accepted.
    dialogs->Open(window(), FViewShown ? DocumentPrintDpi : 0,
        [pane = QPointer<TQuWebBrowser>(this)](
            QPrinter *printer, QPagedPaintDevice *device, std::shared_ptr<void> keep) {
            if (!pane)
                return;
            // The browser prints in the background; the printer stays until
            // it is done.
            if (pane->FViewShown)
                pane->FView->Print(printer, [keep](bool) {});
            else
                pane->FEditor->document()->print(device);
        });
}

bool TQuWebBrowser::CanUndo() const
{
    // The view's half is the state it last reported, so the answer does not wait for the page.
    return FDesignMode && (FViewShown ? FViewState.CanUndo : FEditor->document()->isUndoAvailable());
}

bool TQuWebBrowser::CanRedo() const
{
    return FDesignMode && (FViewShown ? FViewState.CanRedo : FEditor->document()->isRedoAvailable());
}

bool TQuWebBrowser::CanCut() const
{
    return FDesignMode && CanCopy();
}

bool TQuWebBrowser::CanCopy() const
{
    // Needs no design mode: a selection can be copied from a read-only pane too.
    return FViewShown ? FViewState.Selection : FEditor->textCursor().hasSelection();
}

bool TQuWebBrowser::CanPaste() const
{
    return FDesignMode && FClipboardText;
}

// Whether there is text to paste is learnt when the clipboard changes, and
// once shortly after the pane is first painted; never while the program idles,
// since asking the clipboard waits for the program that owns it and, the
// first time, loads every image reader.
void TQuWebBrowser::RefreshPaste()
{
    // Set here as well, so a clipboard change before the first paint makes the delayed first
    // question unnecessary.
    FPasteAsked = true;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    FClipboardText = data && data->hasText();
    Q_EMIT commandStateChanged();
}

// Sees events of the editor, its viewport, and the view's widgets before they do. Returning true
// ends the event here; what falls through goes on to the widget.
bool TQuWebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The document view's drops arrive at the widgets it makes inside.
        if (FView && watched == FView->Widget())
            if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
                child->installEventFilter(this);
        break;
    case QEvent::Paint:
        if (!FPasteAsked && watched == FEditor->viewport()) {
            // Set when the question is scheduled, not when it is answered, so repaints during the
            // wait start no further timers.
            FPasteAsked = true;
            QTimer::singleShot(PasteFirstAskMs, this, &TQuWebBrowser::RefreshPaste);
        }
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Tab is text in a pane; Ctrl+Tab moves the focus on, and Shift+Tab
        // (with or without Ctrl) back, as in Qt's other editors.
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        const bool control = key->modifiers() & Qt::ControlModifier;
        if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (shift || control))) {
            // Ctrl+Tab gives true and moves forward. Shift+Tab usually arrives as Backtab and
            // gives false, as does Tab with Shift held, and both move back.
            focusNextPrevChild(key->key() == Qt::Key_Tab && !shift);
            return true;
        }
        // In the editable text editor Enter is swallowed and only signalled; InsertLineBreak is
        // the way to put a break in. A read-only editor and the view keep their own handling.
        if (watched == FEditor && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !FEditor->isReadOnly()) {
            // Ctrl+Enter is the window's command, never a break in the text.
            if (!control)
                Q_EMIT EnterPressed();
            return true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Drag enter and drag move events both derive from QDropEvent, so one cast serves the two.
        auto *drag = static_cast<QDropEvent *>(event);
        if (drag->mimeData()->hasUrls()) {
            // Files: ours to take when drops are on, nobody's otherwise.
            if (FEnableDrop)
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!drop->mimeData()->hasUrls())
            break;
        if (FEnableDrop) {
            drop->acceptProposedAction();
            // Only the first local file counts: given a web address and then two files, the first
            // of the two is signalled and the other is ignored.
            for (const QUrl &url : drop->mimeData()->urls()) {
                if (url.isLocalFile()) {
                    Q_EMIT fileDropped(url.toLocalFile());
                    break;
                }
            }
        } else {
            drop->ignore();
        }
        // Handled either way, so the widget beneath does not insert the files' addresses as text.
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TQuWebBrowser::mousePressEvent(QMouseEvent *event)
{
    // Accepted so that a click on the pane does not travel on to its parent.
    event->accept();
}

void TQuWebBrowser::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
