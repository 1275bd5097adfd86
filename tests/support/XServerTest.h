#pragma once

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <memory>

// The main() of a test that drives the X server the test command starts
// (DISPLAY set): on the xcb platform there, else on the offscreen one, where
// its cases skip.
template<typename TTest> int RunOnXServer(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QApplication app(argc, argv);
    TTest test;
    return QTest::qExec(&test, argc, argv);
}

// Starts openbox on the test's X server into manager; true once it has taken
// over, that is once it frames a window shown anew.
inline bool StartOpenbox(std::unique_ptr<QProcess> &manager)
{
    manager = std::make_unique<QProcess>();
    manager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    manager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!manager->waitForStarted())
        return false;
    return QTest::qWaitFor(
        [] {
            QWidget probe;
            probe.setGeometry(100, 100, 200, 100);
            probe.show();
            return QTest::qWaitFor([&probe] { return probe.frameGeometry() != probe.geometry(); }, 1000);
        },
        20000);
}
