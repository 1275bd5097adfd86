#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into an orderly end, as a desktop ends programs at
// logout: the first one asks the program to quit the usual way (so settings
// are saved); a second one while quitting ends the process at once.
class TQuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit TQuitSignals(QObject *parent = nullptr);
    ~TQuitSignals() override;

Q_SIGNALS:
    void QuitRequested();

private:
    QSocketNotifier *FNotifier = nullptr;
};
