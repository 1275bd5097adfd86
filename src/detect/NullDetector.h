#pragma once

#include "detect/LanguageDetector.h"

// The build without a detector: every text is of no known language.
class TNullDetector final : public TLanguageDetector
{
public:
    bool IsAvailable() const override { return false; }
    TDetection Detect(const QString &text, const QStringList &candidates = {}) const override;
};
