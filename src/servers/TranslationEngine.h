#pragma once

#include "backend/ServiceSettings.h"
#include "backend/TranslationPlan.h"

#include <QByteArray>
#include <QString>

// The rules of the service's requests: builds the request URL of a piece,
// tells whether a piece fits one request, and plans how a text of any length
// is cut into requests. It works from the text alone and sends nothing; the
// translation controller sends what it plans.
class TTranslationEngine
{
public:
    TTranslationEngine();

    static QByteArray UrlEncodeUtf8(QStringView text);
    // Length of UrlEncodeUtf8(text), without building it.
    static qsizetype EncodedLength(QStringView text);
    // 1-based position of the first U+0020, 0 if there is none.
    static qsizetype FirstSpacePos(QStringView text);

    // The request URL of one piece, or an empty string for a piece that trims
    // to nothing, which is never sent. With either code empty this measures:
    // the URL's length is how a piece is told to fit.
    QString TranslatePiece(const QString &text, const QString &srcCode, const QString &dstCode) const;

    // A text of any length in groups of whole lines that each fit one request;
    // a line too long on its own is cut as a long piece.
    TTranslationPlan PlanText(const QString &text) const;
    // A piece too long for one request, cut at spaces into parts that fit.
    TTranslationPlan PlanLongPiece(const QString &text) const;

    void ApplySettings(const TServiceSettings &settings);
    QString ServiceAddress() const { return FServiceAddress; }
    int MaxUrlLen() const { return FMaxUrlLen; }

private:
    QString BuildUrl(const QString &text, const QString &srcCode, const QString &dstCode) const;
    // Whether a piece fits one request, from its encoded length and its count
    // of characters above U+0020 (a piece without any is never sent and so
    // measures as nothing).
    bool Fits(qsizetype encodedLength, qsizetype contentChars) const;
    void AddPiece(TTranslationPlan &plan, QString piece) const;
    void AddLongPiece(TTranslationPlan &plan, const QString &text) const;

    QString FServiceAddress;
    qsizetype FUrlBaseLen = 0;
    int FMaxUrlLen = 2000;
};
