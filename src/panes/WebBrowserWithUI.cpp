/*
 * Wraps a QTextEdit as a document pane. The editor holds the content, while FDocumentHtml holds
 * the markup of a document loaded as HTML and takes precedence in GetHTML until an edit empties
 * it. InitDocument has to run first, since GetHTML and copying from a pane yield nothing without
 * it. Commands go straight to the editor, their availability may also depend on design mode and a
 * remembered clipboard answer, and an event filter takes over Enter and file drops.
 */
#include "panes/WebBrowserWithUI.h"

#include "engine/HtmlDocument.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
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

} // namespace

TQuWebBrowser::TQuWebBrowser(QWidget *parent)
    : QWidget(parent)
    , FEditor(new QTextEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FEditor);
    FEditor->setFrameShape(QFrame::NoFrame);
    FEditor->setAcceptRichText(false);
    // Matches FDesignMode's initial false; SetDesignMode returns early on an equal value, so the
    // two must start out alike.
    FEditor->setReadOnly(true);
    FEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    FEditor->installEventFilter(this);
    // Paint and drag events of a scroll area arrive at its viewport, key presses at the editor
    // itself, so both are watched.
    FEditor->viewport()->installEventFilter(this);
    setFocusProxy(FEditor);
    connect(FEditor, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (FPopupMenu)
            FPopupMenu->popup(FEditor->viewport()->mapToGlobal(pos));
    });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TQuWebBrowser::RefreshPaste);
    connect(FEditor, &QTextEdit::textChanged, this, [this] {
        // Edited in the pane: the editor's own markup is the document now.
        if (!FLoading)
            FDocumentHtml.clear();
    });
}

TQuWebBrowser::~TQuWebBrowser() = default;

void TQuWebBrowser::InitDocument()
{
    ClearDocument();
    FHasDocument = true;
    SetDesignMode(true);
}

void TQuWebBrowser::ClearDocument()
{
    FHtmlDocument = false;
    FDocumentHtml.clear();
    // QTextEdit::clear also drops the undo history, so this cannot be undone, and it resets the
    // title, which is why the title is set after it.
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
    return FEditor->toPlainText();
}

bool TQuWebBrowser::HasText() const
{
    return !FEditor->document()->isEmpty();
}

QString TQuWebBrowser::GetHTML() const
{
    if (!FHasDocument)
        return {};
    if (!FDocumentHtml.isEmpty())
        return FDocumentHtml;
    // The body as the editor writes it, in the frame of the blank template.
    const QString html = FEditor->document()->toHtml();
    // Keeps what lies between the end of the opening body tag, whatever its attributes, and the
    // last closing one. Literal tags in the text are escaped by toHtml, so they cannot match.
    const qsizetype bodyTag = html.indexOf(u"<body"_s);
    const qsizetype bodyStart = bodyTag < 0 ? -1 : html.indexOf(u'>', bodyTag);
    const qsizetype bodyEnd = html.lastIndexOf(u"</body>"_s);
    const QString body =
        bodyStart >= 0 && bodyEnd > bodyStart ? html.mid(bodyStart + 1, bodyEnd - bodyStart - 1) : QString();
    // Escaped because the title goes into markup, where a bare < would start a tag.
    const QString title = FEditor->document()->metaInformation(QTextDocument::DocumentTitle).toHtmlEscaped();
    return u"<HTML><HEAD><TITLE>"_s + title + u"</TITLE></HEAD>\r\n<BODY>"_s + body + u"</BODY></HTML>"_s;
}

void TQuWebBrowser::CopyDocumentFrom(const TQuWebBrowser *source)
{
    // The target is emptied first, so a null source or one without a document leaves it blank.
    ClearDocument();
    if (!source || !source->FHasDocument)
        return;
    // Unedited HTML is loaded again to carry its markup over; anything else is cloned, with the
    // editor as the clone's parent and owner, and this pane then counts as a text document.
    if (source->FHtmlDocument && !source->FDocumentHtml.isEmpty()) {
        LoadDocument(source->FDocumentHtml);
        return;
    }
    FEditor->setDocument(source->FEditor->document()->clone(FEditor));
}

void TQuWebBrowser::LoadDocument(const QString &html)
{
    ClearDocument();
    const THtmlDocument document(html);
    // setHtml raises textChanged, which would otherwise be taken for an edit. The markup is stored
    // only after the load.
    FLoading = true;
    FEditor->setHtml(html);
    FLoading = false;
    FHtmlDocument = true;
    FDocumentHtml = document.Html();
}

void TQuWebBrowser::CopyWholeDocument()
{
    auto *data = new QMimeData;
    data->setHtml(GetHTML());
    data->setText(GetText());
    QGuiApplication::clipboard()->setMimeData(data);
}

void TQuWebBrowser::InsertLineBreak()
{
    QTextCursor cursor = FEditor->textCursor();
    // A line separator keeps the text in the same paragraph; toPlainText turns it into a line
    // feed.
    cursor.insertText(QString(QChar::LineSeparator));
    FEditor->setTextCursor(cursor);
}

void TQuWebBrowser::SetDesignMode(bool editable)
{
    if (editable == FDesignMode)
        return;
    FDesignMode = editable;
    FEditor->setReadOnly(!editable);
}

void TQuWebBrowser::Copy()
{
    FEditor->copy();
}

void TQuWebBrowser::Cut()
{
    FEditor->cut();
}

void TQuWebBrowser::Paste()
{
    FEditor->paste();
}

void TQuWebBrowser::SelectAll()
{
    FEditor->selectAll();
}

void TQuWebBrowser::Undo()
{
    FEditor->undo();
}

void TQuWebBrowser::Redo()
{
    FEditor->redo();
}

void TQuWebBrowser::Print()
{
    // The dialog is shown without waiting for it; the document is printed
    // when it is accepted. The printer lives as long as the dialog.
    auto printer = std::make_shared<QPrinter>();
    auto *dialog = new QPrintDialog(printer.get(), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog belongs to the window and can outlive the pane, hence the QPointer. The lambda's
    // copy of printer is released with the dialog, which deletes itself on close.
    connect(dialog, &QDialog::accepted, dialog, [pane = QPointer<TQuWebBrowser>(this), printer] {
        if (pane)
            pane->FEditor->document()->print(printer.get());
    });
    dialog->open();
}

bool TQuWebBrowser::CanUndo() const
{
    return FDesignMode && FEditor->document()->isUndoAvailable();
}

bool TQuWebBrowser::CanRedo() const
{
    return FDesignMode && FEditor->document()->isRedoAvailable();
}

bool TQuWebBrowser::CanCut() const
{
    return FDesignMode && FEditor->textCursor().hasSelection();
}

bool TQuWebBrowser::CanCopy() const
{
    return FEditor->textCursor().hasSelection();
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
    FPasteAsked = true;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    FClipboardText = data && data->hasText();
}

bool TQuWebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
        if (!FPasteAsked && watched == FEditor->viewport()) {
            // Set before the timer runs, so further paints do not start another.
            FPasteAsked = true;
            QTimer::singleShot(PasteFirstAskMs, this, &TQuWebBrowser::RefreshPaste);
        }
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (watched == FEditor && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !FEditor->isReadOnly()) {
            // Returning true keeps the editor from starting a new paragraph. A read-only pane does
            // not get here and lets Enter through.
            Q_EMIT EnterPressed();
            return true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        if (drag->mimeData()->hasUrls()) {
            // Files: ours to take when drops are on, nobody's otherwise.
            if (FEnableDrop)
                drag->acceptProposedAction();
            else
                drag->ignore();
            // Swallowed either way, so the editor does not insert the file addresses as text.
            // Drags without URLs go on to the editor.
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
            for (const QUrl &url : drop->mimeData()->urls()) {
                if (url.isLocalFile()) {
                    if (OnDropFile)
                        OnDropFile(this, url.toLocalFile());
                    // Leaves the loop, not the switch: after a web link, a.txt and b.txt only
                    // a.txt is reported.
                    break;
                }
            }
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
