#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

// A session bus of a test's own: a dbus-daemon started for it, set as the
// session bus of the test process, and stopped by its PID at the end.
class TPrivateSessionBus
{
public:
    ~TPrivateSessionBus()
    {
        if (!FDaemon)
            return;
        FDaemon->terminate();
        if (!FDaemon->waitForFinished(5000)) {
            FDaemon->kill();
            FDaemon->waitForFinished(5000);
        }
    }

    // False when no daemon could be started; the address is then empty.
    // With a configuration file the daemon reads it in place of the
    // session's (which starts the services installed when asked for).
    bool Start(const QString &configFile = QString())
    {
        FDaemon = std::make_unique<QProcess>();
        FDaemon->start(QStringLiteral("dbus-daemon"),
            {configFile.isEmpty() ? QStringLiteral("--session")
                                  : QStringLiteral("--config-file=") + configFile,
                QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                QStringLiteral("--print-address=1")});
        if (!FDaemon->waitForStarted())
            return false;
        for (int i = 0; i < 100 && !FDaemon->canReadLine(); ++i)
            FDaemon->waitForReadyRead(100);
        FAddress = QString::fromUtf8(FDaemon->readLine().trimmed());
        if (FAddress.isEmpty())
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", FAddress.toUtf8());
        return true;
    }

    QString Address() const { return FAddress; }

private:
    std::unique_ptr<QProcess> FDaemon;
    QString FAddress;
};
