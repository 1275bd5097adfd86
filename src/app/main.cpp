#include "languages/LanguageData.h"
#include "look/Fonts.h"
#include "look/LanguagePicker.h"
#include "options/Settings.h"
#include "platform/Backends.h"
#include "platform/ErrorReport.h"
#include "platform/InstanceChannel.h"
#include "platform/QuitSignals.h"
#include "platform/RemoteActions.h"
#include "util/Version.h"
#include "window/FmTrans.h"
#include "window/InstanceRequests.h"
#include "window/SelectionTranslation.h"
#include "window/StartArguments.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QProxyStyle>
#include <QScopeGuard>

#include <cstdio>

namespace {

// The platform's style, with tool tips that come up after 100 ms.
class TQuilloryStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return 100;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version are answered as programs answer them, before
    // anything needs a display or looks for a running Quillory.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (const std::optional<QString> text = StartArgumentsText(args)) {
        const QByteArray bytes = text->toLocal8Bit();
        const bool written =
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size())
            && std::fflush(stdout) == 0;
        return written ? 0 : 1;
    }

    TFontConfigLoader fonts;
    QApplication app(argc, argv);
    // The interface language is read on the font loader's thread meanwhile.
    fonts.ApplicationMade(LanguageDataAhead(LangIdText(SystemDefaultLangId())));
    // The font database is filled before the application goes, on every way out.
    const auto fontsFinished = qScopeGuard([&fonts] { fonts.Finish(); });
    QApplication::setStyle(new TQuilloryStyle);
    QApplication::setApplicationName(ProductName);
    QApplication::setApplicationVersion(ProductVersion);
    // The desktop entry's name, by which the desktop matches windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLORY_APP_ID));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(QFont(LoadProgramFont(), 8));
    QApplication::setWindowIcon(QIcon(PicturePixmap(QStringLiteral(":/quillory.png"))));

    // From the first moment on, so that a logout early in the start is an
    // orderly quit and not the signal's default end.
    const auto quitSignals = CreateQuitSignals();

    const TStartArguments start = ParseStartArguments(QApplication::arguments().mid(1));

    // One program per user: a second start brings the first one forward, with
    // the file it was given; a second start at login leaves it as it is.
    TInstanceServer instance;
    if (!instance.Listen()) {
        if (instance.AnotherRuns()) {
            if (start.Hidden && start.Files.isEmpty())
                return 0;
            QJsonObject request {{QStringLiteral("action"), QStringLiteral("show")}};
            if (!start.Files.isEmpty()) {
                request.insert(QStringLiteral("action"), QStringLiteral("open"));
                request.insert(
                    QStringLiteral("file"), QFileInfo(start.Files.constFirst()).absoluteFilePath());
            }
            // The desktop's leave for the running window to take the focus.
            AddActivationToken(request);
            QString error;
            if (SendToInstance(request, 3000, &error) == TSendResult::Delivered)
                return 0;
            ReportError(QStringLiteral("Quillory runs but did not answer: %1").arg(error));
            return 1;
        }
        // Without the channel the program still runs, alone.
        ReportError(instance.ErrorString());
    }

    const auto remote = CreateRemoteActions();
    remote->ConnectAhead();
    TFmTrans window(start.Hidden);
    if (!start.Files.isEmpty())
        window.OpenSourceFile(start.Files.constFirst());
    QObject::connect(&instance, &TInstanceServer::requested, &window,
        [&window](const QJsonObject &request) { DispatchInstanceRequest(window, request); });
    QObject::connect(remote.get(), &TRemoteActions::showHideRequested, &window, &TFmTrans::HotkeyShowHide);
    QObject::connect(remote.get(), &TRemoteActions::translateRequested, &window, &TFmTrans::HotkeyTranslate);
    QObject::connect(remote.get(), &TRemoteActions::translateSelectionRequested,
        window.SelectionTranslation(), &TSelectionTranslation::TranslateSelection);
    QObject::connect(remote.get(), &TRemoteActions::replaceSelectionRequested, window.SelectionTranslation(),
        &TSelectionTranslation::ReplaceSelection);
    // The actions go on the session bus once the window is up; where no
    // session bus runs the channel still offers both.
    QObject::connect(&window, &TFmTrans::startFinished, remote.get(), [&remote] { remote->Offer(); });
    QObject::connect(quitSignals.get(), &TQuitSignals::QuitRequested, &window, &TFmTrans::Quit);
    if (window.ShowMainForm())
        window.show();
    return QApplication::exec();
}
