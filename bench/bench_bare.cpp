// The yardstick of bench_start: a bare QTextEdit window of the size the main
// window has at its first start, as a program of its own.

#include <QApplication>
#include <QTextEdit>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextEdit edit;
    edit.resize(700, 600);
    edit.show();
    return QApplication::exec();
}
