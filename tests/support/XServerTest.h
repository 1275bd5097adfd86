#pragma once

#include <QApplication>
#include <QTest>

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
