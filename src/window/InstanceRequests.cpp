#include "window/InstanceRequests.h"

#include "engine/TranslationController.h"
#include "pages/text/TextPage.h"
#include "window/FmTrans.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

void DispatchInstanceRequest(TFmTrans &window, const QJsonObject &request)
{
    const QString action = request.value(u"action"_s).toString();
    if (action == u"show"_s) {
        window.ShowForward();
    } else if (action == u"show-hide"_s) {
        window.HotkeyShowHide();
    } else if (action == u"translate"_s) {
        window.HotkeyTranslate();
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
        window.TextPage()->btnTransClick();
    }
}
