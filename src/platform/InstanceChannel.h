#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>

class QSocketNotifier;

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
//   {"action":"open","file":"/full/path"}
//                              open the file into the source pane, as a
//                              second start with a file asks
// Any request may carry "activation-token":"...", the token the desktop gave
// the program that sends it (XDG_ACTIVATION_TOKEN), with which the running
// program may take the focus on Wayland. A program that does not know the
// field passes over it.
// The answer is {"ok":true} once a request is well formed, else
// {"ok":false,"error":"..."}.

// $XDG_RUNTIME_DIR/quillory/instance, or <temp>/quillory-<uid>/instance
// where the desktop gives no runtime folder.
QString InstanceSocketPath();

// The longest line either side reads.
inline constexpr qsizetype MaxInstanceLine = 16 * 1024 * 1024;

// The field of a request that carries an activation token.
inline constexpr char16_t ActivationTokenField[] = u"activation-token";

// Adds the desktop's activation token of this program, where it was given
// one, to a request.
void AddActivationToken(QJsonObject &request);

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
    // After a failed Listen: whether it failed because another program of
    // this user holds the channel.
    bool AnotherRuns() const { return FAnotherRuns; }
    QString ErrorString() const { return FError; }

Q_SIGNALS:
    void requested(const QJsonObject &request);

private:
    struct TConnection;

    void AcceptConnections();
    void ReadLines(int fd);
    void WriteAnswers(int fd);
    void Answer(TConnection &connection, const QByteArray &line);
    void Send(TConnection &connection, const QByteArray &data);
    void Flush(TConnection &connection);
    void Drop(int fd);

    // Held from a successful Listen to the end: the kernel lets it go when
    // the program ends, however it ends.
    int FLockFd = -1;
    int FListenFd = -1;
    QByteArray FSocketFile;
    QSocketNotifier *FAccepter = nullptr;
    QString FError;
    bool FAnotherRuns = false;
    std::unordered_map<int, std::unique_ptr<TConnection>> FConnections;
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
