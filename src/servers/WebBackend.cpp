/*
 * Turns each piece into one GET request and each finished reply into a pieceFinished signal. The
 * number Get returns is handed to the caller and comes back with the signal, which is how the two
 * are matched.
 */
#include "servers/WebBackend.h"

#include "http/ServiceReply.h"

TWebBackend::TWebBackend(std::unique_ptr<THttpClient> client, QObject *parent)
    : TTranslationBackend(parent)
    , FHttp(std::move(client))
{
    connect(FHttp.get(), &THttpClient::replyFinished, this, &TWebBackend::ReplyFinished);
}

TWebBackend::~TWebBackend() = default;

quint64 TWebBackend::Translate(const QString &piece, const QString &srcCode, const QString &dstCode)
{
    return FHttp->Get(FEngine.TranslatePiece(piece, srcCode, dstCode));
}

void TWebBackend::ListPairs()
{
    // Queued, so the empty lists arrive after this call has returned.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT pairsListed({}, {}); }, Qt::QueuedConnection);
}

void TWebBackend::ReplyFinished(
    quint64 request, const QByteArray &body, const QString &error, const THttpReplyInfo &info)
{
    QString translation;
    QString failure = error;
    // The body is read only when the transfer itself reported no error.
    if (failure.isEmpty()) {
        ServiceReply::TReading reading = ServiceReply::ReadReply(body, info.ContentType);
        translation = std::move(reading.Translation);
        failure = std::move(reading.Failure);
    }
    Q_EMIT pieceFinished(request, translation, failure, info);
}
