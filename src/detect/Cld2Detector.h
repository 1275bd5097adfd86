#pragma once

#include "detect/LanguageDetector.h"

// Google's Compact Language Detector 2 (libcld2): the text's letters scored
// by their four-letter runs against tables built into the library, for 83
// languages. Fast enough to run on the thread that asks.
class TCld2Detector final : public TLanguageDetector
{
public:
    // The most characters of a text that are looked at: its beginning is
    // enough to tell its language, and a long text costs no more.
    static constexpr qsizetype MaxChars = 16 * 1024;

    bool IsAvailable() const override { return true; }
    TDetection Detect(const QString &text, const QStringList &candidates = {}) const override;
};
