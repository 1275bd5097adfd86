/*
 * Answers every text with a default TDetection: empty code, confidence 0.
 */
#include "detect/NullDetector.h"

TDetection TNullDetector::Detect(const QString &text, const QStringList &candidates) const
{
    Q_UNUSED(text)
    Q_UNUSED(candidates)
    return {};
}
