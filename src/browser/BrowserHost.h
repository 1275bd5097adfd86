#pragma once

#include "browser/BrowserEntries.h"
#include "browser/NativeMessages.h"

#include <QDeadlineTimer>
#include <QObject>

#include <optional>

class QFileSystemWatcher;
class QTimer;

// The native host of the browser extension. It answers the extension's
// question what to offer from the stored record of the additions, tells it
// at once when the record changes, and passes translate and options requests
// to the running Quillory, which it starts when none runs. Every message is
// checked; a faulty one gets an error answer and nothing else happens.
class TBrowserHost : public QObject
{
    Q_OBJECT

public:
    // quilloryProgram: the program started when no Quillory runs.
    explicit TBrowserHost(const QString &quilloryProgram, QObject *parent = nullptr);
    ~TBrowserHost() override;

    // Bytes from the browser.
    void Receive(const QByteArray &bytes);
    // How long a started Quillory has to answer.
    void SetStartTimeout(int ms) { FStartTimeoutMs = ms; }

Q_SIGNALS:
    // A framed message for the browser.
    void output(const QByteArray &frame);
    // Said on standard error by the program.
    void notice(const QString &text);

private:
    struct TPending
    {
        QJsonObject request;
        QJsonValue id;
        bool started = false;
        QDeadlineTimer deadline;
    };

    void Handle(const TNativeMessageReader::TFrame &frame);
    void Send(const QJsonObject &message);
    void Deliver();
    void Finish(bool ok, const QString &error = QString());
    void CheckState();
    void WatchStore();

    QString FProgram;
    int FStartTimeoutMs = 20000;
    TNativeMessageReader FReader;
    QList<TPending> FQueue;
    QTimer *FRetry;
    QTimer *FPoll;
    QTimer *FSettle;
    QFileSystemWatcher *FWatcher;
    // What the extension was told last; nothing before it asked.
    std::optional<TBrowserState> FTold;
};
