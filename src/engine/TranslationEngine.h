#pragma once

#include "engine/ServiceSettings.h"

#include <QObject>
#include <QString>

#include <memory>

class THttpClient;

// The translation engine: builds the service requests, cuts text of any length
// into pieces that fit one request, and reads the translations back. One
// engine serves the whole program; it runs on the thread that owns it and
// blocks that thread during a request while letting its event loop run.
class TTranslationEngine : public QObject
{
    Q_OBJECT

public:
    explicit TTranslationEngine(QObject *parent = nullptr);
    explicit TTranslationEngine(std::unique_ptr<THttpClient> client, QObject *parent = nullptr);
    ~TTranslationEngine() override;

    static QByteArray UrlEncodeUtf8(QStringView text);
    // Length of UrlEncodeUtf8(text), without building it.
    static qsizetype EncodedLength(QStringView text);
    // 1-based position of the first U+0020, 0 if there is none.
    static qsizetype FirstSpacePos(QStringView text);

    // With both codes given, the translation of text, or an empty string when
    // nothing could be had. With either code empty, the request URL instead
    // (nothing is sent); its length is how callers tell whether a piece fits.
    QString TranslatePiece(const QString &text, const QString &srcCode, const QString &dstCode);
    // Translates a piece too long for one request in parts cut at spaces.
    QString TranslateLongPiece(const QString &text, const QString &srcCode, const QString &dstCode);
    // Translates a text of any length in groups of whole lines.
    QString TranslateText(const QString &text, const QString &srcCode, const QString &dstCode);

    // Closes the connection kept between the requests of one command.
    void Disconnect() noexcept;

    void ApplySettings(const TServiceSettings &settings);
    QString ServiceAddress() const { return FServiceAddress; }
    int MaxUrlLen() const { return FMaxUrlLen; }

    // The program is quitting: a piece being grown is sent as it is.
    void Terminate() { FTerminated = true; }

    // Requests sent, and those that gave no translation, since the last reset.
    int RequestCount() const { return FRequestCount; }
    int FailedCount() const { return FFailedCount; }
    void ResetCounters();

Q_SIGNALS:
    // After every request: the length of its URL, whether a translation came
    // back, and a word on what happened.
    void RequestFinished(qsizetype urlLength, bool ok, const QString &detail);

private:
    QString BuildUrl(const QString &text, const QString &srcCode, const QString &dstCode) const;
    // Whether a piece fits one request, from its encoded length and its count
    // of characters above U+0020 (a piece without any is never sent and so
    // measures as nothing).
    bool Fits(qsizetype encodedLength, qsizetype contentChars) const;

    std::unique_ptr<THttpClient> FHttp;
    QString FServiceAddress;
    qsizetype FUrlBaseLen = 0;
    int FMaxUrlLen = 2000;
    bool FTerminated = false;
    int FRequestCount = 0;
    int FFailedCount = 0;
};
