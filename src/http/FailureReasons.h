#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Why a request gave no translation, in plain words. The engine says it in
// English (the command line, the log); the window says the same reason in
// the interface language, by the text key each reason has.
enum class TReason
{
    Refused,
    HostNotFound,
    NoAnswer,
    ConnectionClosed,
    RequestFailed,
    BadAddress,
    TooLarge,
    TimedOut,
    Answered,
    Undecodable,
    EmptyReply,
    WebPage,
    NoTranslation,
    ErrorObject,
    DamagedReply,
    HeaderTooLong,
    LineTooLong,
    Cancelled,
    Unreachable,
    ApertiumCannotDetect,
    ServerCannotDetect,
    PairMissing,
    PairMissingPackage,
    PipelineStuck,
    PipelineNotStarted,
    PipelineClosed,
    StageNotStarted,
    StageEnded,
    StageEndedSaying,
};

// The English words of a reason with its details filled in (%1, %2...).
QString ReasonText(TReason reason, const QStringList &details = {});

// A reason that ReasonText made, said in another language: the text of its
// key from translated (an empty text keeps the English), with the same
// details. Words that are no reason of ours come back as they are.
QString TranslateReason(const QString &reason, const std::function<QString(const QString &key)> &translated);
