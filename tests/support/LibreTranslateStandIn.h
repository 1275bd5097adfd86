#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>

class QTcpServer;

// A LibreTranslate server on 127.0.0.1 for the tests, on a thread of its own:
// POST /translate answers the text in upper case (JSON or form bodies), GET
// /languages lists English, Spanish and German each way. With a key set, a
// request without that api_key is refused with 403 and the server's reason,
// a sentence with its full stop.
class TLibreTranslateStandIn
{
public:
    TLibreTranslateStandIn();
    ~TLibreTranslateStandIn();

    QString Address() const; // "http://127.0.0.1:PORT"
    void SetApiKey(const QString &key);
    // The request bodies of POST /translate, as JSON objects.
    QList<QJsonObject> Requests() const;

private:
    struct TState
    {
        mutable QMutex Mutex;
        QString ApiKey;
        QList<QJsonObject> Requests;
    };
    std::shared_ptr<TState> FState;
    QThread FThread;
    QTcpServer *FServer = nullptr;
    quint16 FPort = 0;
};
