#pragma once

#include <QObject>
#include <QString>

// The hotkey actions offered to other programs of the desktop, so that
// its own keyboard settings can bind them where no program may grab keys
// (Wayland without the shortcuts portal).
class TRemoteActions : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Offers the actions; false, with the reason in error, when they cannot
    // be offered (no session bus, the name taken by another program).
    virtual bool Offer(QString *error = nullptr) = 0;
    // Starts connecting to the session bus on a thread of its own, so that
    // what first needs the bus while the window is built (the desktop's
    // accessibility bridge among them) finds it connected instead of
    // waiting for it.
    virtual void ConnectAhead() { }

Q_SIGNALS:
    void showHideRequested();
    void translateRequested();
    void translateSelectionRequested();
    void replaceSelectionRequested();
};

// Built without a way to offer them.
class TNullRemoteActions final : public TRemoteActions
{
    Q_OBJECT

public:
    using TRemoteActions::TRemoteActions;

    bool Offer(QString *error = nullptr) override
    {
        if (error)
            *error = QStringLiteral("This build offers no actions on the session bus");
        return false;
    }
};
