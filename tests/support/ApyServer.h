#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The real apertium-apy on 127.0.0.1 at a free port, serving the installed
// directions, in a UTF-8 locale whatever the test's own (it refuses to start
// without one); stopped by its process when the object goes.
class TApyServer
{
public:
    TApyServer()
    {
        // apertium-apy listens on every address; this binds it to loopback.
        const QString launcher = FDir.filePath(u"apy-loopback.py"_s);
        QFile script(launcher);
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write("import tornado.tcpserver as t\n"
                     "bind = t.TCPServer.bind\n"
                     "t.TCPServer.bind = lambda self, port, address=None, *a, **k: bind(self, port, "
                     "'127.0.0.1', *a, **k)\n"
                     "from apertium_apy.apy import main\n"
                     "main()\n");
        script.close();
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        FPort = probe.serverPort();
        probe.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        FProcess.setProcessEnvironment(env);
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        FProcess.setStandardErrorFile(QProcess::nullDevice());
        FProcess.start(u"/usr/bin/python3"_s,
            {launcher, u"-p"_s, QString::number(FPort), u"/usr/share/apertium/modes"_s});
    }
    ~TApyServer()
    {
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }

    // Whether it takes connections, waiting for it to come up.
    bool WaitReady(int timeoutMs = 60000)
    {
        return QTest::qWaitFor(
                   [this] {
                       if (FProcess.state() == QProcess::NotRunning)
                           return true;
                       QTcpSocket socket;
                       socket.connectToHost(QHostAddress::LocalHost, FPort);
                       return socket.waitForConnected(200);
                   },
                   timeoutMs)
            && FProcess.state() == QProcess::Running;
    }
    QString Address() const { return u"http://127.0.0.1:%1"_s.arg(FPort); }
    qint64 ProcessId() const { return FProcess.processId(); }

private:
    QTemporaryDir FDir;
    QProcess FProcess;
    quint16 FPort = 0;
};
