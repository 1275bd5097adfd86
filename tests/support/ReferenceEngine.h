#pragma once

#include <QString>
#include <QStringList>

class TTranslationEngine;

// The text-cutting rules written out step by step, the slow way: every
// candidate is measured by building its whole URL. The tests and benchmarks
// hold the engine's requests against what this sends.
struct TReferenceRun
{
    QStringList Requests; // the texts sent, in order
    QString Result; // the translation, with each request answered by translate()
};

TReferenceRun ReferenceTranslateText(
    const TTranslationEngine &engine, const QString &text, QString (*translate)(const QString &));
TReferenceRun ReferenceTranslateLongPiece(
    const TTranslationEngine &engine, const QString &text, QString (*translate)(const QString &));
