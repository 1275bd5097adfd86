// The yardstick of bench_start: a bare QTextEdit window of the main window's
// size, as a program of its own.

#include <QApplication>
#include <QTextEdit>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextEdit edit;
    edit.resize(414, 516);
    edit.show();
    return QApplication::exec();
}
