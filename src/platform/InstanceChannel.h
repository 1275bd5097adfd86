#pragma once

#include <QHash>
#include <QJsonObject>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// The channel through which a second start of the program, quillory-cli and
// the browser host reach the running program of the same user: a local socket
// in the user's runtime folder. Each side writes one JSON object per line
// (UTF-8, ending in '\n'). Requests name an action:
//   {"action":"show"}          show the window and bring it forward
//   {"action":"show-hide"}     the show/hide hotkey's action
//   {"action":"translate"}     the translate hotkey's action
//   {"action":"translate-text","text":"...","html":false}
//                              put the text (an HTML document when html is
//                              true) into the source pane, show the window
//                              and translate it
//   {"action":"options"}       show the window with the Options page
// The answer is {"ok":true} once a request is well formed, else
// {"ok":false,"error":"..."}.

// $XDG_RUNTIME_DIR/quillory/instance, or <temp>/quillory-<uid>/instance
// where the desktop gives no runtime folder.
QString InstanceSocketPath();

// The longest line either side reads.
inline constexpr qsizetype MaxInstanceLine = 16 * 1024 * 1024;

// Why a request is refused, or nothing when it is well formed.
std::optional<QString> CheckInstanceRequest(const QJsonObject &request);

// The running program's end of the channel.
class TInstanceServer : public QObject
{
    Q_OBJECT

public:
    explicit TInstanceServer(QObject *parent = nullptr);
    ~TInstanceServer() override;

    // Takes the channel. False when another program of this user already
    // holds it, or the runtime folder cannot be made safe (ErrorString says
    // why). A socket file left behind by a program that ended without
    // closing it is removed and taken over.
    bool Listen();
    bool IsListening() const;
    QString ErrorString() const { return FError; }

Q_SIGNALS:
    void requested(const QJsonObject &request);

private:
    void AcceptConnections();
    void ReadLines(QLocalSocket *socket);
    void Answer(QLocalSocket *socket, const QByteArray &line);

    std::unique_ptr<QLockFile> FLock;
    QLocalServer *FServer = nullptr;
    QString FError;
    QHash<QLocalSocket *, QByteArray> FPending;
};

enum class TSendResult
{
    Delivered,
    NoInstance,
    Failed
};

// Hands one request to the running program and waits for its answer, at
// most timeoutMs in all, without running an event loop. Failed carries the
// reason in error (a refusal, a time-out, a broken answer).
TSendResult SendToInstance(const QJsonObject &request, int timeoutMs = 3000, QString *error = nullptr);
