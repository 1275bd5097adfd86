#pragma once

#include "backend/TranslationBackend.h"
#include "http/HttpClient.h"
#include "servers/TranslationEngine.h"

#include <QHash>

#include <memory>

// The public web service as an engine: texts planned in groups whose request
// URL stays within the limit, each group one GET request, the translation
// read out of the reply.
class TWebBackend final : public TTranslationBackend
{
    Q_OBJECT

public:
    explicit TWebBackend(std::unique_ptr<THttpClient> client, QObject *parent = nullptr);
    ~TWebBackend() override;

    TEngineKind Kind() const override { return TEngineKind::Web; }
    TTranslationPlan PlanText(const QString &text) const override { return FEngine.PlanText(text); }
    quint64 Translate(const QString &piece, const QString &srcCode, const QString &dstCode) override;
    void Abort(quint64 request) override { FHttp->Abort(request); }
    qsizetype RequestSize(const QString &piece, const QString &srcCode, const QString &dstCode) const override
    {
        return FEngine.TranslatePiece(piece, srcCode, dstCode).size();
    }
    void Disconnect() noexcept override { FHttp->Disconnect(); }
    void SetTimeoutMs(int timeoutMs) override { FHttp->SetTimeoutMs(timeoutMs); }
    // The service takes any pair of the catalogue: the list comes back empty.
    void ListPairs() override;

    void ApplySettings(const TServiceSettings &settings) { FEngine.ApplySettings(settings); }
    const TTranslationEngine &Engine() const { return FEngine; }

private:
    void ReplyFinished(
        quint64 request, const QByteArray &body, const QString &error, const THttpReplyInfo &info);

    TTranslationEngine FEngine;
    std::unique_ptr<THttpClient> FHttp;
};
