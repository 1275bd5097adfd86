#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A bare HTTP/1.1 server on 127.0.0.1, for what the loopback translation
// service does not do: it keeps each request whole, body included, and
// answers with the request's own body, or with a chunked body that never
// ends. Each connection has a thread of its own and is kept open between
// requests.
class TRawHttpServer
{
public:
    enum class TAnswer
    {
        EchoBody, // 200, the request body as the reply body
        EndlessChunks, // 200, chunk after chunk until the client goes
    };

    struct TRequest
    {
        QByteArray Head; // the request line and the headers
        QByteArray Body;
        QByteArray Method() const;
        QByteArray Header(const QByteArray &name) const;
    };

    explicit TRawHttpServer(TAnswer answer);
    ~TRawHttpServer();

    // "http://127.0.0.1:PORT"
    QString Address() const;
    QList<TRequest> Requests() const;
    // Connections accepted so far.
    int ConnectionCount() const;

private:
    void AcceptLoop();
    void Serve(int socket);

    const TAnswer FAnswer;
    int FListener = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStopping = false;
    mutable std::mutex FMutex;
    QList<TRequest> FRequests;
    std::vector<int> FSockets; // open connections
    int FAccepted = 0;
    std::vector<std::thread> FThreads;
    std::thread FAcceptThread;
};
