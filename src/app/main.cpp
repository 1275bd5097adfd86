#include "app/FmTrans.h"
#include "languages/LanguagePicker.h"
#include "look/Fonts.h"
#include "options/Settings.h"
#include "platform/Backends.h"
#include "platform/InstanceChannel.h"
#include "platform/QuitSignals.h"

#include <QApplication>
#include <QProxyStyle>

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
    QApplication app(argc, argv);
    QApplication::setStyle(new TQuilloryStyle);
    QApplication::setApplicationName(ProductName);
    QApplication::setApplicationVersion(ProductVersion);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(QFont(LoadProgramFont(), 8));
    QApplication::setWindowIcon(QIcon(PicturePixmap(QStringLiteral(":/quillory.png"))));

    TFmTrans window(argc > 1);
    const auto quitSignals = CreateQuitSignals();
    QObject::connect(quitSignals.get(), &TQuitSignals::QuitRequested, &window, &TFmTrans::mniQuit1Click);
    // Requests of the browser extension, passed on by its host.
    TInstanceServer instance;
    if (instance.Listen())
        QObject::connect(&instance, &TInstanceServer::requested, &window, &TFmTrans::BrowserRequest);
    if (window.ShowMainForm())
        window.show();
    return QApplication::exec();
}
