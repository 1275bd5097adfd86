/*
 * Answers a small part of the LibreTranslate API from a QTcpServer that runs in FThread's event
 * loop. The constructor listens and wires the handlers, then moves the server to the thread and
 * starts it. Each connection gathers its bytes in a buffer of its own, from which whole requests
 * are cut, recorded and answered in order. The key and the recorded requests sit in a shared state
 * behind a mutex, since the test's thread sets and reads them while the server's thread works.
 */
#include "support/LibreTranslateStandIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// The length is taken from the serialised JSON, so it counts UTF-8 bytes and not characters; the
// client needs it to find the end of the body on a connection kept open.
QByteArray Reply(int status, const QByteArray &phrase, const QJsonDocument &body)
{
    const QByteArray json = body.toJson(QJsonDocument::Compact);
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + phrase
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(json.size())
        + "\r\nConnection: keep-alive\r\n\r\n" + json;
}

QJsonObject FormToJson(const QByteArray &body)
{
    QJsonObject object;
    // A form writes a space as '+', so this comes before the percent decoding: "a+b%2Bc" becomes
    // "a b+c", with the real plus kept.
    const QUrlQuery query(QString::fromUtf8(QByteArray(body).replace('+', ' ')));
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        object.insert(key, value);
    return object;
}

} // namespace

TLibreTranslateStandIn::TLibreTranslateStandIn()
    : FState(std::make_shared<TState>())
{
    FServer = new QTcpServer;
    // Port 0 lets the system pick a free one. It is read back here, before the thread starts, so
    // Address needs no lock.
    FServer->listen(QHostAddress::LocalHost, 0);
    FPort = FServer->serverPort();
    const std::shared_ptr<TState> state = FState;
    QObject::connect(FServer, &QTcpServer::newConnection, FServer, [server = FServer, state] {
        // One signal may stand for several waiting connections, so all of them are taken.
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            // The handler below holds the buffer, so it lives as long as the socket's connection
            // to that handler.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, state] {
                *buffer += socket->readAll();
                // One read may bring part of a request or several at once: the loop answers the
                // whole ones and leaves a partial one for the next readyRead.
                for (;;) {
                    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                    if (headerEnd < 0)
                        return;
                    const QByteArray head = buffer->left(headerEnd);
                    qsizetype length = 0;
                    for (const QByteArray &line : head.split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    if (buffer->size() < headerEnd + 4 + length)
                        return;
                    const QByteArray body = buffer->mid(headerEnd + 4, length);
                    // The request leaves the buffer before it is answered, so each continue below
                    // starts at the next one.
                    buffer->remove(0, headerEnd + 4 + length);
                    const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
                    const QByteArray method = requestLine.value(0);
                    const QByteArray path = requestLine.value(1);
                    if (method == "GET" && path == "/languages") {
                        QJsonArray languages;
                        for (const char *code : {"en", "es", "de"}) {
                            QJsonArray targets;
                            for (const char *target : {"en", "es", "de"})
                                if (qstrcmp(code, target) != 0)
                                    targets.append(QString::fromLatin1(target));
                            languages.append(QJsonObject {{u"code"_s, QString::fromLatin1(code)},
                                {u"name"_s, QString::fromLatin1(code)}, {u"targets"_s, targets}});
                        }
                        socket->write(Reply(200, "OK", QJsonDocument(languages)));
                        continue;
                    }
                    if (method != "POST" || path != "/translate") {
                        socket->write(Reply(
                            404, "NOT FOUND", QJsonDocument(QJsonObject {{u"error"_s, u"Not Found"_s}})));
                        continue;
                    }
                    QJsonObject request = QJsonDocument::fromJson(body).object();
                    // A body that is not a JSON object parses to an empty one and is then read as
                    // a form.
                    if (request.isEmpty())
                        request = FormToJson(body);
                    QString key;
                    {
                        // The lock covers only the shared state, and the key is copied out under
                        // it. Recording comes before the key check, so refused requests show up in
                        // Requests too.
                        QMutexLocker lock(&state->Mutex);
                        state->Requests.append(request);
                        key = state->ApiKey;
                    }
                    if (!key.isEmpty() && request.value(u"api_key"_s).toString() != key) {
                        socket->write(Reply(403, "FORBIDDEN",
                            QJsonDocument(QJsonObject {{u"error"_s, u"Invalid API key."_s}})));
                        continue;
                    }
                    const QString text = request.value(u"q"_s).toString();
                    socket->write(
                        Reply(200, "OK", QJsonDocument(QJsonObject {{u"translatedText"_s, text.toUpper()}})));
                }
            });
        }
    });
    // The server has no parent, which moveToThread requires, and it is moved while this thread
    // still owns it.
    FServer->moveToThread(&FThread);
    // The server is deleted in its own thread as that thread finishes, and its sockets, being its
    // children, go with it.
    QObject::connect(&FThread, &QThread::finished, FServer, &QObject::deleteLater);
    FThread.start();
}

// The wait must come before the members go: destroying a QThread that still runs ends the program.
TLibreTranslateStandIn::~TLibreTranslateStandIn()
{
    FThread.quit();
    FThread.wait();
}

QString TLibreTranslateStandIn::Address() const
{
    return u"http://127.0.0.1:%1"_s.arg(FPort);
}

void TLibreTranslateStandIn::SetApiKey(const QString &key)
{
    QMutexLocker lock(&FState->Mutex);
    FState->ApiKey = key;
}

QList<QJsonObject> TLibreTranslateStandIn::Requests() const
{
    QMutexLocker lock(&FState->Mutex);
    return FState->Requests;
}
