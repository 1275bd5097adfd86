#pragma once

#include <QObject>

// The system's requests that the program end, such as a desktop sends to
// every program at logout. The first one asks the program to quit the usual
// way (so that settings are saved).
class TQuitSignals : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void QuitRequested();
};
