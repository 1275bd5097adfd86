/*
 * Turns failure reasons into sentences and turns such a sentence back into its reason and details.
 * One table serves both ways: ReasonText finds a row by its enum value and fills its English text,
 * while TranslateReason matches a finished sentence against the rows' English, takes the details
 * out and fills them into the translated text. Only the sentence travels between the two, so the
 * English wording is also what a reason is recognised by.
 */
#include "http/FailureReasons.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// One row: the enum value, the key its translation is looked up by, and the English template with
// numbered placeholders.
struct TReasonText
{
    TReason Reason;
    const char16_t *Key;
    const char16_t *English;
};

// The order of rows matters to TranslateReason, which takes the first match. "cannot reach the
// service at h: the connection was refused" also fits the Unreachable template, with the refusal
// as %2, so Refused has to come before it. Placeholders in the English must appear in ascending
// order, because the details are read back from left to right.
const TReasonText Reasons[] = {
    {TReason::Refused, u"MSG_WHY_REFUSED", u"cannot reach the service at %1: the connection was refused"},
    {TReason::HostNotFound, u"MSG_WHY_NO_HOST", u"cannot reach the service: the host %1 was not found"},
    {TReason::NoAnswer, u"MSG_WHY_NO_ANSWER", u"the service did not answer in time"},
    {TReason::ConnectionClosed, u"MSG_WHY_CLOSED",
        u"the service closed the connection before the reply was complete"},
    {TReason::RequestFailed, u"MSG_WHY_FAILED", u"the request failed: %1"},
    {TReason::BadAddress, u"MSG_WHY_BAD_ADDRESS", u"the request address is not valid"},
    {TReason::TooLarge, u"MSG_WHY_TOO_LARGE", u"the reply was larger than %1 MB"},
    {TReason::TimedOut, u"MSG_WHY_TIME_OUT", u"the service did not answer within %1 s"},
    {TReason::Answered, u"MSG_WHY_ANSWERED", u"the service answered %1"},
    {TReason::Undecodable, u"MSG_WHY_CODING",
        u"the reply could not be read: its content coding \"%1\" is unknown or damaged"},
    {TReason::EmptyReply, u"MSG_WHY_EMPTY", u"the service sent an empty reply"},
    {TReason::WebPage, u"MSG_WHY_WEB_PAGE", u"the service answered with a web page instead of a translation"},
    {TReason::NoTranslation, u"MSG_WHY_NO_TRANSLATION", u"the reply held no translation"},
    {TReason::ErrorObject, u"MSG_WHY_ERROR", u"the service answered with an error instead of a translation"},
    {TReason::DamagedReply, u"MSG_WHY_DAMAGED", u"the reply was cut short or damaged"},
    {TReason::HeaderTooLong, u"MSG_WHY_LONG_HEADER", u"the service's reply header is too long"},
    {TReason::LineTooLong, u"MSG_WHY_LONG_LINE", u"a line without spaces is too long for one request"},
    {TReason::Cancelled, u"MSG_WHY_CANCELLED", u"request cancelled"},
    {TReason::Unreachable, u"MSG_WHY_UNREACHABLE", u"cannot reach the service at %1: %2"},
    {TReason::ApertiumCannotDetect, u"MSG_WHY_APERTIUM_DETECT",
        u"Apertium cannot detect the language: choose the source language"},
    {TReason::ServerCannotDetect, u"MSG_WHY_SERVER_DETECT",
        u"an Apertium server cannot detect the language: choose the source language"},
    {TReason::PairMissingPackage, u"MSG_WHY_NO_PAIR_PACKAGE",
        u"Apertium cannot translate from %1 to %2 on this computer: the pair is not installed (Debian "
        u"package %3)"},
    {TReason::PairMissing, u"MSG_WHY_NO_PAIR",
        u"Apertium cannot translate from %1 to %2 on this computer: the pair is not installed"},
    {TReason::PipelineStuck, u"MSG_WHY_APERTIUM_STUCK",
        u"apertium %1 did not answer within %2 s and was started again"},
    {TReason::PipelineNotStarted, u"MSG_WHY_APERTIUM_START", u"apertium %1 could not be started: %2"},
    {TReason::PipelineClosed, u"MSG_WHY_APERTIUM_CLOSED", u"apertium %1 was closed"},
    {TReason::StageNotStarted, u"MSG_WHY_APERTIUM_PROGRAM", u"apertium %1 could not start %2"},
    {TReason::StageEndedSaying, u"MSG_WHY_APERTIUM_ENDED_SAID", u"apertium %1 stopped: %2 ended (%3)"},
    {TReason::StageEnded, u"MSG_WHY_APERTIUM_ENDED", u"apertium %1 stopped: %2 ended"},
};

QString Fill(QString text, const QStringList &details)
{
    // Each arg call replaces the lowest-numbered placeholder left, so the first detail goes to %1
    // and the second to %2 wherever they stand. A translation may therefore put %2 before %1.
    for (const QString &detail : details)
        text = text.arg(detail);
    return text;
}

// The English words as a pattern whose groups are the details.
QRegularExpression Pattern(const TReasonText &reason)
{
    // Matches a percent sign and one digit, so a template can use no placeholder number above 9.
    static const QRegularExpression placeholder(u"%\\d"_s);
    // "the request failed: %1" splits into "the request failed: " and an empty piece; the empty
    // piece is kept, so joining still makes a group for the detail at the end.
    QStringList pieces = QString::fromUtf16(reason.English).split(placeholder);
    // The fixed words are escaped because some hold characters with a meaning in a pattern, such
    // as the brackets in "ended (%3)".
    for (QString &piece : pieces)
        piece = QRegularExpression::escape(piece);
    // Anchoring makes the whole sentence match: the StageEnded row does not accept "apertium x
    // stopped: y ended (z)", which has more after "ended". The option lets a detail run over
    // several lines, as a dot would otherwise stop at a line break.
    return QRegularExpression(QRegularExpression::anchoredPattern(pieces.join(u"(.*)"_s)),
        QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

QString ReasonText(TReason reason, const QStringList &details)
{
    for (const TReasonText &each : Reasons)
        if (each.Reason == reason)
            return Fill(QString::fromUtf16(each.English), details);
    // Reached only for a reason without a row. replyFinished takes an empty error for success, so
    // a new enum value needs its row here.
    return {};
}

QString TranslateReason(const QString &reason, const std::function<QString(const QString &key)> &translated)
{
    for (const TReasonText &each : Reasons) {
        const QRegularExpressionMatch match = Pattern(each).match(reason);
        if (!match.hasMatch())
            continue;
        // The first matching row decides; later rows are not tried even when its key has no
        // translation.
        const QString words = translated(QString::fromUtf16(each.Key));
        if (words.isEmpty())
            return reason;
        // The first captured text is the whole sentence; what remains once it is removed is the
        // details in order. "the service did not answer within 30 s" leaves just "30", which fills
        // %1 of the translation.
        QStringList details = match.capturedTexts();
        details.removeFirst();
        return Fill(words, details);
    }
    return reason;
}
