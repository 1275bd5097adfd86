#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QTcpSocket>

#include <optional>

// A small client of a browser's remote-debugging protocol on 127.0.0.1: the
// HTTP list of targets, and one target's WebSocket, on which it evaluates
// scripts. Blocking, with time-outs; for tests.
class TDevTools
{
public:
    // The body of an HTTP GET; empty when it failed.
    static QByteArray HttpGet(quint16 port, const QByteArray &path, int timeoutMs = 5000);

    bool Connect(quint16 port, const QByteArray &path, QString *error);
    // Runs the expression in the target (a promise is awaited) and gives its
    // value; nothing, with error set, when it threw or no answer came.
    std::optional<QJsonValue> Evaluate(const QString &expression, QString *error, int timeoutMs = 15000);

private:
    bool SendText(const QByteArray &text);
    std::optional<QByteArray> ReadMessage(int timeoutMs);
    bool Fill(qsizetype size, int timeoutMs);

    QTcpSocket FSocket;
    QByteArray FBuffer;
    int FNextId = 1;
};
