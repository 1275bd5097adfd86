#pragma once

#include <QWidget>

#include <functional>

class QMenu;
class QTextEdit;

// A document pane: the text areas of the main window. It holds an editable
// document, offers plain text in and out, the whole markup out, the editing
// commands with their availability, printing, file drops and the program's
// own context menu. Text documents are shown in a light rich-text view;
// every operation goes through the view, so a view for HTML documents can
// stand behind the same operations.
class TQuWebBrowser : public QWidget
{
    Q_OBJECT

public:
    using TOnDropFileEvent = std::function<void(TQuWebBrowser *sender, const QString &fileName)>;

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
    // The whole markup from <HTML> to </HTML>; empty without a document.
    QString GetHTML() const;
    void CopyDocumentFrom(const TQuWebBrowser *source);
    // The pane holds an HTML document: it shows it and keeps its markup,
    // which GetHTML returns until the document is edited in the pane.
    void LoadDocument(const QString &html);
    // Whether the pane holds a document loaded as HTML.
    bool HasHtmlDocument() const { return FHtmlDocument; }
    // The whole document on the clipboard, as HTML and as plain text.
    void CopyWholeDocument();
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
    // Raised once per drop, with the first local file dropped.
    TOnDropFileEvent OnDropFile;

    // The program's menu, shown instead of the editor's on a right click.
    void SetPopupMenu(QMenu *menu) { FPopupMenu = menu; }
    QMenu *PopupMenu() const { return FPopupMenu; }

    // The editing widget, for focus and for tests.
    QTextEdit *Editor() const { return FEditor; }

Q_SIGNALS:
    // Enter was pressed in the pane; the owner decides what it does.
    void EnterPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RefreshPaste();

    QTextEdit *FEditor = nullptr;
    QMenu *FPopupMenu = nullptr;
    bool FHasDocument = false;
    bool FHtmlDocument = false;
    // The markup of the loaded document, from <html> to </html>; empty once
    // the pane's own editing has changed the document.
    QString FDocumentHtml;
    bool FLoading = false;
    bool FDesignMode = false;
    bool FEnableDrop = false;
    // Whether the clipboard holds text, as last learnt.
    bool FClipboardText = false;
    bool FPasteAsked = false;
};
