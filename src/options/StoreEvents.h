#pragma once

#include <QObject>
#include <QString>

// What the settings store says happened to its files, as signals, from
// whichever thread the store was written on.
class TStoreEvents : public QObject
{
    Q_OBJECT

public:
    static TStoreEvents &Instance();

Q_SIGNALS:
    // A file the store could not read whole was copied aside as copy before
    // a write dropped what could not be read.
    void damagedCopyKept(const QString &copy);

private:
    TStoreEvents() = default;
};
