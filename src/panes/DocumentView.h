#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtPlugin>

#include <functional>

class QPrinter;
class QWidget;

// What a document view reports of its document, each time the document
// tells it of a change (a selection, an edit, a load).
struct TDocumentViewState
{
    bool Selection = false;
    bool CanUndo = false;
    bool CanRedo = false;
};

// The editing commands a document view runs on its document.
enum class TDocumentCommand
{
    Copy,
    Cut,
    Paste,
    SelectAll,
    Undo,
    Redo,
    InsertLineBreak,
};

// What a document view tells the pane that shows it, on the view's own
// events. An interface of virtuals, not signals: the view lives in a plugin
// that shares no code with the program, only this header.
class TDocumentViewClient
{
public:
    virtual void DocumentLoaded(bool ok) = 0;
    virtual void DocumentStateChanged(const TDocumentViewState &state) = 0;
    // The document was edited; its text follows in DocumentTextChanged.
    virtual void DocumentEdited() = 0;
    // The body's plain text, after a load and after edits.
    virtual void DocumentTextChanged(const QString &text) = 0;
    // The process that renders the document ended; the view shows nothing.
    virtual void DocumentProcessGone() = 0;

protected:
    ~TDocumentViewClient() = default;
};

// A view that shows and edits an HTML document, as a browser engine does.
// It lives in a plugin opened when the first document is shown, so that the
// program does not load the engine until then. Every read of the document is
// asynchronous: the answer comes in a callback, or never when the view's
// page dies (ProcessGone says so).
class TDocumentView
{
public:
    virtual ~TDocumentView() = default;

    // The widget to place in the pane; deleting it deletes the view.
    virtual QWidget *Widget() = 0;

    // Shows the markup; baseUrl resolves the document's relative references.
    virtual void Load(const QString &html, const QUrl &baseUrl) = 0;
    // The whole markup from <html> to </html> as the document stands.
    virtual void ReadHtml(std::function<void(const QString &html)> done) = 0;
    virtual void Run(TDocumentCommand command) = 0;
    virtual void SetEditable(bool editable) = 0;
    // Whether a document may fetch anything from outside the computer.
    virtual void SetRemoteAllowed(bool allowed) = 0;
    // Prints the document on a printer set up by the caller, which keeps it
    // alive until done is called.
    virtual void Print(QPrinter *printer, std::function<void(bool ok)> done) = 0;

    // Who is told of the view's events; none when null.
    void SetClient(TDocumentViewClient *client) { FClient = client; }

protected:
    TDocumentViewClient *Client() const { return FClient; }

private:
    TDocumentViewClient *FClient = nullptr;
};

// What the plugin offers: a new view in a parent widget.
class TDocumentViewFactory
{
public:
    virtual ~TDocumentViewFactory() = default;
    virtual TDocumentView *CreateView(QWidget *parent) = 0;
};

#define TDocumentViewFactory_iid "org.quillory.DocumentViewFactory/1"
Q_DECLARE_INTERFACE(TDocumentViewFactory, TDocumentViewFactory_iid)

// The plugin's factory, opened on the first call; null when there is none or
// it cannot be loaded (the panes then show documents in their text view).
TDocumentViewFactory *DocumentViewFactory();
// Why documents are shown in the text view; empty when the document view
// can be had.
QString DocumentViewUnavailableReason();
// Whether the program runs as root, where the browser engine does not start.
bool RunsAsRoot();
