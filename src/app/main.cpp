#include "FmTrans.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quillory"_s);
    QApplication::setApplicationVersion(QStringLiteral(QUILLORY_VERSION));
    TFmTrans window;
    window.show();
    return QApplication::exec();
}
