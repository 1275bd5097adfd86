#include "window/InstanceRequests.h"

#include "engine/TranslationController.h"
#include "pages/text/TextPage.h"
#include "platform/InstanceChannel.h"
#include "window/FmTrans.h"
#include "window/SelectionTranslation.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

void DispatchInstanceRequest(TFmTrans &window, const QJsonObject &request)
{
    // On Wayland the window takes the focus only with a token from the
    // desktop: the one the other program was started with. Qt's Wayland
    // client hands the variable's token over when the window asks for the
    // focus, and clears it; what is left unused is not passed on to the
    // programs this one starts.
    const QString token = request.value(QString::fromUtf16(ActivationTokenField)).toString();
    const bool useToken = !token.isEmpty() && QGuiApplication::platformName().startsWith(u"wayland"_s);
    if (useToken)
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    const auto clearToken = qScopeGuard([useToken] {
        if (useToken)
            qunsetenv("XDG_ACTIVATION_TOKEN");
    });
    const QString action = request.value(u"action"_s).toString();
    if (action == u"show"_s) {
        window.ShowForward();
    } else if (action == u"show-hide"_s) {
        window.HotkeyShowHide();
    } else if (action == u"translate"_s) {
        window.HotkeyTranslate();
    } else if (action == u"translate-selection"_s) {
        window.SelectionTranslation()->TranslateSelection();
    } else if (action == u"replace-selection"_s) {
        window.SelectionTranslation()->ReplaceSelection();
    } else if (action == u"options"_s) {
        window.ShowForward();
        window.ShowOptionsPage();
    } else if (action == u"open"_s) {
        // A file given to a second start, as if opened from the source pane.
        window.ShowForward();
        if (window.Controller()->Busy())
            return;
        window.ShowTextPage();
        window.OpenSourceFile(request.value(u"file"_s).toString());
    } else if (action == u"translate-text"_s) {
        window.ShowForward();
        // A running translation keeps its source.
        if (window.Controller()->Busy())
            return;
        window.ShowTextPage();
        window.TextPage()->PutSourceText(
            request.value(u"text"_s).toString(), request.value(u"html"_s).toBool());
        window.TextPage()->SetNextKind(TEntryKind::Browser);
        window.TextPage()->btnTransClick();
    }
}
