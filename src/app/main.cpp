#include "FmTrans.h"
#include "Fonts.h"
#include "QuitSignals.h"
#include "Settings.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(ProductName);
    QApplication::setApplicationVersion(ProductVersion);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(QFont(LoadProgramFont(), 8));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quillory.png")));

    TFmTrans window(argc > 1);
    TQuitSignals quitSignals;
    QObject::connect(&quitSignals, &TQuitSignals::QuitRequested, &window, &TFmTrans::mniQuit1Click);
    if (window.ShowMainForm())
        window.show();
    return QApplication::exec();
}
