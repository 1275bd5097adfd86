#include "docview/WebDocumentView.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOpenGLContext>
#include <QPointer>
#include <QPrinter>
#include <QQuickWindow>
#include <QTemporaryFile>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

// Qt's own setter of the application's shared OpenGL context.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

using namespace Qt::StringLiterals;

namespace {

// The page's in-memory load carries the markup in a URL of at most 2 MB,
// base64 encoded; bigger documents go through a file.
constexpr qsizetype LargeDocumentBytes = 1024 * 1024;
// Edits come in bursts; the text is read once a burst is over.
constexpr int TextReadDelayMs = 150;

constexpr quint32 World = QWebEngineScript::ApplicationWorld;

// Installed in every document, in the application's world: design mode's
// reports and Enter as a line break. Page scripts never run.
const char ReportScript[] = R"JS((function () {
    var prefix = '%1';
    function report(edited) {
        var s = window.getSelection();
        console.log(prefix + JSON.stringify({
            selection: !!s && s.rangeCount > 0 && !s.isCollapsed,
            undo: document.queryCommandEnabled('undo'),
            redo: document.queryCommandEnabled('redo'),
            edited: edited
        }));
    }
    document.addEventListener('selectionchange', function () { report(false); });
    document.addEventListener('input', function () { report(true); });
    document.addEventListener('keydown', function (e) {
        if (e.key === 'Enter' && !e.isComposing && document.designMode === 'on') {
            e.preventDefault();
            document.execCommand('insertLineBreak');
        }
    }, true);
    report(false);
})();)JS";

// The engine draws with OpenGL contexts shared with one the application
// holds. Qt makes that one at start when asked to, which would cost every
// start of the program for a view it may never show; so it is made here,
// before the engine starts, as Qt would have made it. Where OpenGL cannot be
// had, the engine draws in software.
bool ShareOpenGLContext()
{
    if (QOpenGLContext::globalShareContext())
        return true;
    auto *context = new QOpenGLContext(qApp);
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        delete context;
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return false;
    }
    qt_gl_set_global_share_context(context);
    return true;
}

QWebEngineProfile *SharedProfile()
{
    // Off the record: nothing of the documents is kept on disk.
    static QWebEngineProfile *profile = new QWebEngineProfile(qApp);
    return profile;
}

} // namespace

// Local documents see local resources only: files, data and the program's
// own; anything else is fetched only when the user allows it.
class TLocalRequestsOnly : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        static const QStringList local = {u"file"_s, u"data"_s, u"qrc"_s, u"blob"_s, u"about"_s};
        if (!RemoteAllowed && !local.contains(info.requestUrl().scheme()))
            info.block(true);
    }

    bool RemoteAllowed = false;
};

class TDocumentPage : public QWebEnginePage
{
    Q_OBJECT

public:
    TDocumentPage(QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent)
        , Prefix(QUuid::createUuid().toString(QUuid::WithoutBraces) + u':')
    { }

    const QString Prefix;
    // A load of our own is on its way; the document navigates nowhere else.
    bool Loading = false;

protected:
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel, const QString &message, int, const QString &) override
    {
        if (message.startsWith(Prefix))
            Q_EMIT reported(message.mid(Prefix.size()));
    }

    bool acceptNavigationRequest(const QUrl &, NavigationType, bool isMainFrame) override
    {
        return !isMainFrame || Loading;
    }

Q_SIGNALS:
    // The view's own script reported a selection, an edit or a load.
    void reported(const QString &report);
};

TWebDocumentView::TWebDocumentView(QWidget *parent)
    : QWebEngineView(parent)
    , FPage(new TDocumentPage(SharedProfile(), this))
    , FRequests(new TLocalRequestsOnly(this))
{
    QWebEngineSettings *settings = FPage->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    FPage->setUrlRequestInterceptor(FRequests);

    QWebEngineScript script;
    script.setName(u"quillory-reports"_s);
    script.setWorldId(World);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(false);
    // The prefix is letters, digits, dashes and a colon: safe in quotes.
    script.setSourceCode(QString::fromUtf8(ReportScript).arg(FPage->Prefix));
    FPage->scripts().insert(script);
    setPage(FPage);
    setContextMenuPolicy(Qt::CustomContextMenu);

    connect(FPage, &TDocumentPage::reported, this, &TWebDocumentView::Report);
    FTextTimer.setSingleShot(true);
    FTextTimer.setInterval(TextReadDelayMs);
    connect(&FTextTimer, &QTimer::timeout, this, &TWebDocumentView::ReadText);
    connect(FPage, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        FPage->Loading = false;
        ApplyEditable();
        ReadText();
        if (Client())
            Client()->DocumentLoaded(ok);
    });
    connect(FPage, &QWebEnginePage::renderProcessTerminated, this,
        [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
            FTextTimer.stop();
            if (Client())
                Client()->DocumentProcessGone();
        });
}

// The page, made first, goes before the interceptor it uses.
TWebDocumentView::~TWebDocumentView() = default;

void TWebDocumentView::Load(const QString &html, const QUrl &baseUrl)
{
    FTextTimer.stop();
    FPage->Loading = true;
    const QByteArray bytes = html.toUtf8();
    if (bytes.size() <= LargeDocumentBytes) {
        FLargeFile.reset();
        FPage->setHtml(html, baseUrl);
        return;
    }
    // The mark makes the file read as UTF-8 whatever the markup declares.
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + u"/quillory-XXXXXX.html"_s);
    if (!file->open() || file->write("\xEF\xBB\xBF") != 3 || file->write(bytes) != bytes.size()
        || !file->flush()) {
        FPage->Loading = false;
        if (Client())
            Client()->DocumentLoaded(false);
        return;
    }
    file->close();
    FPage->load(QUrl::fromLocalFile(file->fileName()));
    FLargeFile = std::move(file);
}

void TWebDocumentView::ReadHtml(std::function<void(const QString &html)> done)
{
    FPage->runJavaScript(u"(document.doctype ? new XMLSerializer().serializeToString(document.doctype) : '')"
                         u" + (document.documentElement ? document.documentElement.outerHTML : '')"_s,
        World, [done = std::move(done)](const QVariant &result) {
            // A page that died answers with nothing; that is no document.
            if (result.typeId() == QMetaType::QString)
                done(result.toString());
        });
}

void TWebDocumentView::Run(TDocumentCommand command)
{
    switch (command) {
    case TDocumentCommand::Copy:
        FPage->triggerAction(QWebEnginePage::Copy);
        break;
    case TDocumentCommand::Cut:
        FPage->triggerAction(QWebEnginePage::Cut);
        break;
    case TDocumentCommand::Paste:
        FPage->triggerAction(QWebEnginePage::Paste);
        break;
    case TDocumentCommand::SelectAll:
        FPage->triggerAction(QWebEnginePage::SelectAll);
        break;
    case TDocumentCommand::Undo:
        FPage->triggerAction(QWebEnginePage::Undo);
        break;
    case TDocumentCommand::Redo:
        FPage->triggerAction(QWebEnginePage::Redo);
        break;
    case TDocumentCommand::InsertLineBreak:
        FPage->runJavaScript(u"document.execCommand('insertLineBreak')"_s, World);
        break;
    }
}

void TWebDocumentView::SetEditable(bool editable)
{
    FEditable = editable;
    ApplyEditable();
}

void TWebDocumentView::ApplyEditable()
{
    FPage->runJavaScript(
        FEditable ? u"document.designMode = 'on'"_s : u"document.designMode = 'off'"_s, World);
}

void TWebDocumentView::SetRemoteAllowed(bool allowed)
{
    FRequests->RemoteAllowed = allowed;
    FPage->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, allowed);
}

void TWebDocumentView::Print(QPrinter *printer, std::function<void(bool ok)> done)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &QWebEngineView::printFinished, this, [connection, done](bool ok) {
        disconnect(*connection);
        done(ok);
    });
    print(printer);
}

void TWebDocumentView::Report(const QString &message)
{
    const QJsonObject report = QJsonDocument::fromJson(message.toUtf8()).object();
    TDocumentViewState state;
    state.Selection = report.value(u"selection"_s).toBool();
    state.CanUndo = report.value(u"undo"_s).toBool();
    state.CanRedo = report.value(u"redo"_s).toBool();
    if (Client())
        Client()->DocumentStateChanged(state);
    if (report.value(u"edited"_s).toBool()) {
        if (Client())
            Client()->DocumentEdited();
        FTextTimer.start();
    }
}

void TWebDocumentView::ReadText()
{
    FPage->runJavaScript(u"document.body ? document.body.innerText : ''"_s, World,
        [view = QPointer<TWebDocumentView>(this)](const QVariant &result) {
            if (view && view->Client() && result.typeId() == QMetaType::QString)
                view->Client()->DocumentTextChanged(result.toString());
        });
}

TDocumentView *TWebDocumentViewFactory::CreateView(QWidget *parent)
{
    static const bool shared = ShareOpenGLContext();
    Q_UNUSED(shared);
    return new TWebDocumentView(parent);
}

#include "WebDocumentView.moc"
