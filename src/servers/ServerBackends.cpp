/*
 * Turns translation requests into HTTP calls to two kinds of server, and the replies into
 * translations, failures or language pairs. Translate strips the blank ends of a piece, lets the
 * subclass send the rest and files the ends under the HTTP client's number; ReplyFinished looks
 * that number up, lets the subclass read the body and puts the ends back. A listing of pairs takes
 * the same way but is known by FListing. The subclasses supply the paths, the JSON shapes and the
 * spelling of language codes. The pairs an apy server lists also steer the codes of its later
 * requests.
 */
#include "servers/ServerBackends.h"

#include "apertium/ApertiumModes.h"
#include "http/FailureReasons.h"
#include "servers/TranslationEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// Blank means the space and the control characters below it, tabs and line ends among them; a
// no-break space (U+00A0) is text.
bool IsBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

QString Encoded(const QString &text)
{
    return QString::fromLatin1(TTranslationEngine::UrlEncodeUtf8(text));
}

// Sets failure only when the body is not JSON. Valid JSON of an unexpected shape passes and reads
// as empty further on, so the callers check for an empty translation themselves.
QJsonValue ParseJson(const QByteArray &body, QString *failure)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        if (failure)
            *failure = body.trimmed().isEmpty() ? ReasonText(TReason::EmptyReply)
                                                : ReasonText(TReason::NoTranslation);
        return {};
    }
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// LibreTranslate's codes that the catalogue writes otherwise.
const std::pair<const char16_t *, const char16_t *> LibreCodes[] = {
    {u"zh-CN", u"zh"},
    {u"zh-CN", u"zh-Hans"},
    {u"zh-TW", u"zt"},
    {u"zh-TW", u"zh-Hant"},
    {u"iw", u"he"},
    {u"no", u"nb"},
};

} // namespace

// ---------------------------------------------------------------- servers

TServerBackend::TServerBackend(const QString &address, std::unique_ptr<THttpClient> client, QObject *parent)
    : TTranslationBackend(parent)
    , FAddress(address)
    , FHttp(std::move(client))
{
    connect(FHttp.get(), &THttpClient::replyFinished, this, &TServerBackend::ReplyFinished);
}

TServerBackend::~TServerBackend() = default;

// Two numberings meet here: the caller gets FLastRequest's, while FPieces is keyed by the HTTP
// client's. For "  Hello\n" the head is two spaces, "Hello" is sent and the tail is the line end.
quint64 TServerBackend::Translate(const QString &piece, const QString &srcCode, const QString &dstCode)
{
    qsizetype start = 0;
    qsizetype end = piece.size();
    while (start < end && IsBlank(piece[start]))
        ++start;
    while (end > start && IsBlank(piece[end - 1]))
        --end;
    const quint64 request = ++FLastRequest;
    TPiece sent {request, piece.left(start), piece.mid(end)};
    // The signal is queued so that the caller has the request number in hand before pieceFinished
    // names it.
    if (start == end) {
        // Nothing to translate: the blanks come back as they are.
        QMetaObject::invokeMethod(
            this, [this, request, piece] { Q_EMIT pieceFinished(request, piece, {}, {}); },
            Qt::QueuedConnection);
        return request;
    }
    // The key is known only when SendPiece returns, so a reply delivered inside that call would
    // find no piece and be dropped.
    FPieces.insert(SendPiece(piece.mid(start, end - start), srcCode, dstCode), sent);
    return request;
}

// The caller's number is not the key, hence the search. Once the entry is gone, a late reply finds
// nothing in ReplyFinished; a number not found is ignored.
void TServerBackend::Abort(quint64 request)
{
    for (auto it = FPieces.begin(); it != FPieces.end(); ++it) {
        if (it->Request == request) {
            FHttp->Abort(it.key());
            FPieces.erase(it);
            return;
        }
    }
}

void TServerBackend::Disconnect() noexcept
{
    FHttp->Disconnect();
}

void TServerBackend::SetTimeoutMs(int timeoutMs)
{
    FHttp->SetTimeoutMs(timeoutMs);
}

void TServerBackend::ListPairs()
{
    // Only the newest listing counts: FListing holds a single number, so the earlier call is given
    // up first.
    if (FListing)
        FHttp->Abort(FListing);
    FListing = SendListPairs();
}

QString TServerBackend::ServerWords(const QByteArray &body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    // The first key with a non-empty string wins; a value that is not a string reads as empty and
    // the next key is tried. "Bad key." becomes "Bad key", while "Wait..." keeps its dots.
    for (const QString &key : {u"error"_s, u"explanation"_s, u"message"_s}) {
        QString words = object.value(key).toString().trimmed();
        // The words go inside a sentence of ours, which has its own full stop.
        while (words.endsWith(u'.') && !words.endsWith(u"..."_s))
            words.chop(1);
        if (!words.isEmpty())
            return words;
    }
    return {};
}

// Receives the replies to pieces and listings alike. An HTTP failure gets the server's words added
// after a colon, and its body is then not read as a translation or a list.
void TServerBackend::ReplyFinished(
    quint64 http, const QByteArray &body, const QString &error, const THttpReplyInfo &info)
{
    QString failure = error;
    if (!failure.isEmpty()) {
        if (const QString words = ServerWords(body); !words.isEmpty())
            failure += u": "_s + words;
    }
    // Zero means no listing is on its way. It is reset before the signal, so a slot may ask for a
    // new list.
    if (http == FListing) {
        FListing = 0;
        QList<TEnginePair> pairs;
        if (failure.isEmpty())
            pairs = ReadPairs(body, &failure);
        Q_EMIT pairsListed(pairs, failure);
        return;
    }
    const auto it = FPieces.constFind(http);
    if (it == FPieces.cend())
        return;
    // Copied because the entry is erased before the signal, and a slot may change FPieces by
    // sending the next piece.
    const TPiece piece = *it;
    FPieces.erase(it);
    QString translation;
    if (failure.isEmpty())
        translation = ReadTranslation(body, &failure);
    // The ends go only around a real translation; otherwise a failed piece would come back as
    // blanks instead of empty.
    if (!translation.isEmpty())
        translation = piece.Head + translation + piece.Tail;
    Q_EMIT pieceFinished(piece.Request, translation, failure, info);
}

// ---------------------------------------------------------------- apy

TApyBackend::TApyBackend(
    const QString &address, std::unique_ptr<THttpClient> client, QObject *parent, bool markUnknown)
    : TServerBackend(address, std::move(client), parent)
    , FMarkUnknown(markUnknown)
{ }

TTranslationPlan TApyBackend::PlanText(const QString &text) const
{
    return PlanInPieces(text, PieceChars);
}

QString TApyBackend::RefusePair(const QString &srcCode, const QString &dstCode) const
{
    // Refused before anything is sent: the request must name a source language.
    if (srcCode == u"auto"_s)
        return ReasonText(TReason::ServerCannotDetect);
    Q_UNUSED(dstCode)
    return {};
}

// Searches in the order of the server's list, not of the candidate codes. If the candidates were
// "es" and "spa" and the server listed "spa", the answer is "spa". Codes with an underscore are
// passed over. Before a listing, or without a match, the first candidate is used, or the
// catalogue's code if there is none.
QString TApyBackend::ServerCode(const QString &catalogueCode, bool source) const
{
    const QStringList codes = TApertiumModes::ApertiumCodes(catalogueCode);
    // The server's own spelling of the language, when it listed its pairs.
    for (const auto &[from, to] : FServerPairs) {
        const QString code = source ? from : to;
        if (!code.contains(u'_') && codes.contains(code))
            return code;
    }
    return codes.value(0, catalogueCode);
}

quint64 TApyBackend::SendPiece(const QString &text, const QString &srcCode, const QString &dstCode)
{
    // The pair and the text are encoded separately, so the & and = that divide the parameters stay
    // as they are.
    const QString pair = ServerCode(srcCode, true) + u'|' + ServerCode(dstCode, false);
    return Http().Get(FAddress + u"/translate?langpair="_s + Encoded(pair)
        + (FMarkUnknown ? u""_s : u"&markUnknown=no"_s) + u"&q="_s + Encoded(text));
}

quint64 TApyBackend::SendListPairs()
{
    return Http().Get(FAddress + u"/listPairs"_s);
}

QString TApyBackend::ReadTranslation(const QByteArray &body, QString *failure) const
{
    const QJsonObject reply = ParseJson(body, failure).toObject();
    const QString translation =
        reply.value(u"responseData"_s).toObject().value(u"translatedText"_s).toString();
    // A reason set by ParseJson is kept. When the JSON was readable but held no translation, the
    // server's own words come before the general reason.
    if (translation.isEmpty() && failure && failure->isEmpty()) {
        const QString words = ServerWords(body);
        *failure = words.isEmpty() ? ReasonText(TReason::NoTranslation) : words;
    }
    return translation;
}

QList<TEnginePair> TApyBackend::ReadPairs(const QByteArray &body, QString *failure)
{
    QList<TEnginePair> pairs;
    // Cleared even when the new reply proves unreadable, so ServerCode then falls back to its
    // default. A listing that fails over HTTP does not get here and leaves the old pairs in place.
    FServerPairs.clear();
    const QJsonArray list = ParseJson(body, failure).toObject().value(u"responseData"_s).toArray();
    for (const QJsonValue &each : list) {
        const QString from = each.toObject().value(u"sourceLanguage"_s).toString();
        const QString to = each.toObject().value(u"targetLanguage"_s).toString();
        // The raw pair is kept even if the catalogue has no such language, because ServerCode
        // needs the server's spelling. The list returned is stricter: variants that map to the
        // same catalogue pair appear once, and a pair that maps to one language on both sides is
        // left out.
        FServerPairs.append({from, to});
        const TEnginePair pair {TApertiumModes::CatalogueCode(from), TApertiumModes::CatalogueCode(to)};
        if (!pair.Source.isEmpty() && !pair.Target.isEmpty() && pair.Source != pair.Target
            && !pairs.contains(pair))
            pairs.append(pair);
    }
    return pairs;
}

// ---------------------------------------------------------------- LibreTranslate

TLibreTranslateBackend::TLibreTranslateBackend(
    const QString &address, const QString &apiKey, std::unique_ptr<THttpClient> client, QObject *parent)
    : TServerBackend(address, std::move(client), parent)
    , FApiKey(apiKey)
{ }

TTranslationPlan TLibreTranslateBackend::PlanText(const QString &text) const
{
    return PlanInPieces(text, PieceChars);
}

QString TLibreTranslateBackend::ServerCode(const QString &catalogueCode)
{
    // The first row that matches wins, so the order of LibreCodes matters: "zh-CN" is sent as
    // "zh", never as "zh-Hans".
    for (const auto &[catalogue, server] : LibreCodes)
        if (catalogueCode == QStringView(catalogue))
            return QString::fromUtf16(server);
    return catalogueCode;
}

QString TLibreTranslateBackend::CatalogueCode(const QString &serverCode)
{
    // Several server codes may lead to one catalogue code: "zh" and "zh-Hans" both give "zh-CN". A
    // code without a row is returned unchanged.
    for (const auto &[catalogue, server] : LibreCodes)
        if (serverCode == QStringView(server))
            return QString::fromUtf16(catalogue);
    return serverCode;
}

quint64 TLibreTranslateBackend::SendPiece(const QString &text, const QString &srcCode, const QString &dstCode)
{
    QJsonObject request {
        {u"q"_s, text},
        {u"source"_s, ServerCode(srcCode)},
        {u"target"_s, ServerCode(dstCode)},
        {u"format"_s, u"text"_s},
    };
    // Without a key the field is left out altogether rather than sent empty.
    if (!FApiKey.isEmpty())
        request.insert(u"api_key"_s, FApiKey);
    return Http().Post(FAddress + u"/translate"_s, QJsonDocument(request).toJson(QJsonDocument::Compact),
        "application/json");
}

quint64 TLibreTranslateBackend::SendListPairs()
{
    return Http().Get(FAddress + u"/languages"_s);
}

QString TLibreTranslateBackend::ReadTranslation(const QByteArray &body, QString *failure) const
{
    // Here the translation lies at the top level of the reply, not inside responseData as with
    // apy; the choice of a reason is the same.
    const QJsonObject reply = ParseJson(body, failure).toObject();
    const QString translation = reply.value(u"translatedText"_s).toString();
    if (translation.isEmpty() && failure && failure->isEmpty()) {
        const QString words = ServerWords(body);
        *failure = words.isEmpty() ? ReasonText(TReason::NoTranslation) : words;
    }
    return translation;
}

// Makes one pair for each target of each language. For code "en" with targets "en", "zh-Hans" and
// "zh", the first is dropped as the same language, the second gives en to zh-CN, and the third
// maps to that pair again and is skipped.
QList<TEnginePair> TLibreTranslateBackend::ReadPairs(const QByteArray &body, QString *failure)
{
    QList<TEnginePair> pairs;
    const QJsonArray languages = ParseJson(body, failure).toArray();
    for (const QJsonValue &language : languages) {
        const QString from = CatalogueCode(language.toObject().value(u"code"_s).toString());
        const QJsonArray targets = language.toObject().value(u"targets"_s).toArray();
        for (const QJsonValue &target : targets) {
            const TEnginePair pair {from, CatalogueCode(target.toString())};
            if (!pair.Source.isEmpty() && !pair.Target.isEmpty() && pair.Source != pair.Target
                && !pairs.contains(pair))
                pairs.append(pair);
        }
    }
    return pairs;
}
