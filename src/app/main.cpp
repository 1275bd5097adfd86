#include "Version.h"
#include "app/FmTrans.h"
#include "app/StartArguments.h"
#include "languages/LanguagePicker.h"
#include "look/Fonts.h"
#include "options/Settings.h"
#include "platform/Backends.h"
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
    // The desktop entry's name, by which the desktop matches windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLORY_APP_ID));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(QFont(LoadProgramFont(), 8));
    QApplication::setWindowIcon(QIcon(PicturePixmap(QStringLiteral(":/quillory.png"))));

    const TStartArguments start = ParseStartArguments(QApplication::arguments().mid(1));
    TFmTrans window(start.Hidden);
    if (!start.Files.isEmpty())
        window.OpenSourceFile(start.Files.constFirst());
    const auto quitSignals = CreateQuitSignals();
    QObject::connect(quitSignals.get(), &TQuitSignals::QuitRequested, &window, &TFmTrans::mniQuit1Click);
    if (window.ShowMainForm())
        window.show();
    return QApplication::exec();
}
