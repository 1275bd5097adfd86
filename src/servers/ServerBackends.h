#pragma once

#include "backend/TranslationBackend.h"
#include "http/HttpClient.h"

#include <QHash>

#include <memory>

// What the engines that are servers share: an address, an HTTP client, the
// pieces on their way, and the blank ends of a piece kept out of the request
// and put back around its translation.
class TServerBackend : public TTranslationBackend
{
    Q_OBJECT

public:
    TServerBackend(const QString &address, std::unique_ptr<THttpClient> client, QObject *parent);
    ~TServerBackend() override;

    quint64 Translate(const QString &piece, const QString &srcCode, const QString &dstCode) override;
    void Abort(quint64 request) override;
    void Disconnect() noexcept override;
    void SetTimeoutMs(int timeoutMs) override;
    void ListPairs() override;
    QString Address() const { return FAddress; }

protected:
    virtual quint64 SendPiece(const QString &text, const QString &srcCode, const QString &dstCode) = 0;
    virtual quint64 SendListPairs() = 0;
    // The translation in a reply's body, or why there is none.
    virtual QString ReadTranslation(const QByteArray &body, QString *failure) const = 0;
    virtual QList<TEnginePair> ReadPairs(const QByteArray &body, QString *failure) = 0;
    // The server's own words in the body of a refusal, without a full stop at
    // their end; empty when it has none.
    static QString ServerWords(const QByteArray &body);

    THttpClient &Http() const { return *FHttp; }
    const QString FAddress;

private:
    struct TPiece
    {
        quint64 Request = 0;
        QString Head; // the blanks before the text
        QString Tail; // and after it
    };

    void ReplyFinished(
        quint64 http, const QByteArray &body, const QString &error, const THttpReplyInfo &info);

    std::unique_ptr<THttpClient> FHttp;
    QHash<quint64, TPiece> FPieces; // by the HTTP client's number
    quint64 FListing = 0;
    quint64 FLastRequest = 0;
};

// An Apertium server (apertium-apy): GET /translate?langpair=eng|spa&q=...
// and GET /listPairs. Its marks of unknown words are left out unless asked
// for (markUnknown=no).
class TApyBackend final : public TServerBackend
{
    Q_OBJECT

public:
    static inline const QString DefaultAddress = QStringLiteral("http://127.0.0.1:2737");
    static constexpr qsizetype PieceChars = 1500;

    TApyBackend(const QString &address, std::unique_ptr<THttpClient> client, QObject *parent = nullptr,
        bool markUnknown = false);

    TEngineKind Kind() const override { return TEngineKind::Apy; }
    TTranslationPlan PlanText(const QString &text) const override;
    QString RefusePair(const QString &srcCode, const QString &dstCode) const override;

protected:
    quint64 SendPiece(const QString &text, const QString &srcCode, const QString &dstCode) override;
    quint64 SendListPairs() override;
    QString ReadTranslation(const QByteArray &body, QString *failure) const override;
    QList<TEnginePair> ReadPairs(const QByteArray &body, QString *failure) override;

private:
    QString ServerCode(const QString &catalogueCode, bool source) const;
    // The server's pairs in its own codes, once listed.
    QList<std::pair<QString, QString>> FServerPairs;
    const bool FMarkUnknown;
};

// A LibreTranslate server: POST /translate with q, source, target, format and
// api_key, and GET /languages.
class TLibreTranslateBackend final : public TServerBackend
{
    Q_OBJECT

public:
    static inline const QString DefaultAddress = QStringLiteral("http://127.0.0.1:5000");
    static constexpr qsizetype PieceChars = 2000;

    TLibreTranslateBackend(const QString &address, const QString &apiKey, std::unique_ptr<THttpClient> client,
        QObject *parent = nullptr);

    TEngineKind Kind() const override { return TEngineKind::LibreTranslate; }
    TTranslationPlan PlanText(const QString &text) const override;

    // The catalogue's code as LibreTranslate writes it, and back.
    static QString ServerCode(const QString &catalogueCode);
    static QString CatalogueCode(const QString &serverCode);

protected:
    quint64 SendPiece(const QString &text, const QString &srcCode, const QString &dstCode) override;
    quint64 SendListPairs() override;
    QString ReadTranslation(const QByteArray &body, QString *failure) const override;
    QList<TEnginePair> ReadPairs(const QByteArray &body, QString *failure) override;

private:
    const QString FApiKey;
};
