#pragma once

#include <QObject>
#include <QRect>

// Tells a window that does not take the focus when the user means it to go:
// Escape pressed or a click made outside it, in whatever program. Stands in
// for a menu's grab, which would take the keyboard from the program the
// user is in. While it watches, Escape goes to no other program.
class TDismissWatch : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Watches for presses outside area (in screen pixels of the desktop).
    virtual void Start(const QRect &area) = 0;
    virtual void Stop() = 0;

Q_SIGNALS:
    void dismissed();
};

// Built without, or on a desktop without a way to watch: only the window's
// own keys and buttons close it.
class TNullDismissWatch final : public TDismissWatch
{
    Q_OBJECT

public:
    using TDismissWatch::TDismissWatch;

    void Start(const QRect &) override { }
    void Stop() override { }
};
