#pragma once

#include "document/HtmlDocument.h"
#include "panes/DocumentView.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>

class QMenu;
class QTextEdit;

// A document pane: the text areas of the main window. It holds an editable
// document, offers plain text in and out, the whole markup out, the editing
// commands with their availability, printing, file drops and the program's
// own context menu. Text documents are shown in a light rich-text view;
// HTML documents in a browser's document view, made when the first one is
// shown (from a plugin; without it they are shown in the text view too).
// Every operation works on either view. The document view is asked for
// nothing while the caller waits: its text and command states are those it
// last reported, and reads of its markup answer in a callback.
class TQuWebBrowser : public QWidget, private TDocumentViewClient
{
    Q_OBJECT

public:
    explicit TQuWebBrowser(QWidget *parent = nullptr);
    ~TQuWebBrowser() override;

    // An empty, editable document; true once the pane has one.
    void InitDocument();
    bool HasDocument() const { return FHasDocument; }
    // The blank template, titled "New Document". Never fails.
    void ClearDocument();
    // A blank document whose body shows text as plain text: markup
    // characters literally, line breaks kept.
    void SetText(const QString &text);
    // The body's plain text, lines separated by LF.
    QString GetText() const;
    // Whether GetText would return something, without building it.
    bool HasText() const;
    // The whole markup, its doctype first where it has one, as known
    // without asking the document view: exact in the text view and for a document not edited
    // since it was loaded, else the markup last read. Empty without a
    // document.
    QString GetHTML() const;
    // The whole markup as the document stands, in done: at once when it is
    // known, else when the document view answers, or after the read time-out
    // or the end of the view's process with the markup last known. done runs
    // once, unless the pane is deleted first.
    void ReadHTML(std::function<void(const QString &html)> done);
    // This pane shows the same document as source; an edited document in
    // source's document view is read first, so the copy comes later.
    void CopyDocumentFrom(TQuWebBrowser *source);
    // The pane holds an HTML document: it shows it and keeps its markup,
    // which GetHTML returns until the document is edited in the pane.
    // baseUrl resolves the document's relative references.
    void LoadDocument(const QString &html, const QUrl &baseUrl = QUrl());
    // Whether the pane holds a document loaded as HTML.
    bool HasHtmlDocument() const { return FHtmlDocument; }
    // What the markup of the document loaded last lost to the parser's bounds.
    const THtmlLeftOut &MarkupLeftOut() const { return FMarkupLeftOut; }
    QUrl DocumentBase() const { return FBaseUrl; }
    // The whole document on the clipboard, as HTML and as plain text.
    void CopyWholeDocument();

    // Whether documents may fetch images and the like from the network;
    // off by default: a local document sees local files only.
    void SetRemoteContentAllowed(bool allowed);
    // Whether HTML documents may be shown in the document view, for every
    // pane made afterwards; on by default.
    static void SetDocumentViewAllowed(bool allowed);
    // The pane shows its document in the document view.
    bool ShowsDocumentView() const { return FViewShown; }
    // The document view's widget, once made; for tests.
    QWidget *DocumentWidget() const;
    // How long a read of the document view's markup may take.
    void SetReadTimeout(int ms) { FReadTimeoutMs = ms; }
    // A line break replaces the selection, the caret after it.
    void InsertLineBreak();
    void SetDesignMode(bool editable);
    bool DesignMode() const { return FDesignMode; }

    void Copy();
    void Cut();
    void Paste();
    void SelectAll();
    void Undo();
    void Redo();
    // Opens the system's print dialog and prints the document.
    void Print();

    bool CanUndo() const;
    bool CanRedo() const;
    bool CanCut() const;
    bool CanCopy() const;
    bool CanPaste() const;

    bool EnableDrop() const { return FEnableDrop; }
    void SetEnableDrop(bool enable) { FEnableDrop = enable; }

    // The program's menu, shown instead of the editor's on a right click.
    void SetPopupMenu(QMenu *menu) { FPopupMenu = menu; }
    QMenu *PopupMenu() const { return FPopupMenu; }

    // The editing widget, for focus and for tests.
    QTextEdit *Editor() const { return FEditor; }

Q_SIGNALS:
    // Once per drop, with the first local file dropped.
    void fileDropped(const QString &fileName);
    // What the pane's commands can do may have changed: its text, its
    // selection, its undo and redo, the clipboard's text or its editability.
    void commandStateChanged();
    // Enter was pressed in the pane; the owner decides what it does.
    void EnterPressed();
    // A document given to LoadDocument is on show (ok) or could not be
    // loaded.
    void documentShown(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A click the document did not take (the right button, which opens the
    // pane's menu) ends here and does not reach the window's surfaces.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void DocumentLoaded(bool ok) override;
    void DocumentStateChanged(const TDocumentViewState &state) override;
    void DocumentEdited() override;
    void DocumentTextChanged(const QString &text) override;
    void DocumentProcessGone() override;
    void RefreshPaste();
    TDocumentView *MakeView();
    void ShowView(bool show);
    void FinishRead(quint64 id, const QString &html);
    // The document view's process ended: the pane keeps the markup last
    // known, shown in the text view.
    void ViewGone();

    QTextEdit *FEditor = nullptr;
    QMenu *FPopupMenu = nullptr;
    bool FHasDocument = false;
    bool FHtmlDocument = false;
    // The markup of the loaded document, its doctype and <html> to </html>;
    // empty once the pane's own editing has changed the document.
    QString FDocumentHtml;
    THtmlLeftOut FMarkupLeftOut;
    bool FLoading = false;
    bool FDesignMode = false;
    bool FEnableDrop = false;
    // The document view, and what it last reported.
    TDocumentView *FView = nullptr;
    bool FViewShown = false;
    bool FViewEdited = false;
    QString FViewText;
    TDocumentViewState FViewState;
    quint64 FLoads = 0;
    QUrl FBaseUrl;
    bool FRemoteAllowed = false;
    int FReadTimeoutMs = 5000;
    quint64 FNextRead = 0;
    std::map<quint64, std::function<void(const QString &)>> FReads;
    // Whether the clipboard holds text, as last learnt.
    bool FClipboardText = false;
    bool FPasteAsked = false;
};
