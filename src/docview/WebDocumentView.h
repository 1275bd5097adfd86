#pragma once

#include "panes/DocumentView.h"

#include <QTimer>
#include <QWebEngineView>

#include <memory>

class QTemporaryFile;
class TDocumentPage;
class TLocalRequestsOnly;

// The document view on Qt WebEngine: the document in design mode, page
// scripts off, only local resources unless allowed. The view's own script
// runs in the application's world and reports each selection and edit on
// the console under a secret prefix; the view answers from those reports.
class TWebDocumentView : public QWebEngineView, public TDocumentView
{
    Q_OBJECT

public:
    explicit TWebDocumentView(QWidget *parent);
    ~TWebDocumentView() override;

    QWidget *Widget() override { return this; }
    void Load(const QString &html, const QUrl &baseUrl) override;
    void ReadHtml(std::function<void(const QString &html)> done) override;
    void Run(TDocumentCommand command) override;
    void SetEditable(bool editable) override;
    void SetRemoteAllowed(bool allowed) override;
    void Print(QPrinter *printer, std::function<void(bool ok)> done) override;

private:
    void Report(const QString &message);
    void ReadText();
    void ApplyEditable();

    TDocumentPage *FPage = nullptr;
    TLocalRequestsOnly *FRequests = nullptr;
    // A document too big for the page's in-memory load, as a file.
    std::unique_ptr<QTemporaryFile> FLargeFile;
    QTimer FTextTimer;
    bool FEditable = true;
};

// The plugin's entry: makes the views.
class TWebDocumentViewFactory : public QObject, public TDocumentViewFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TDocumentViewFactory_iid)
    Q_INTERFACES(TDocumentViewFactory)

public:
    TDocumentView *CreateView(QWidget *parent) override;
};
