#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// What a detector made of a text.
struct TDetection
{
    // The language, as the catalogue's code ("es", "zh-CN"), among the
    // candidates asked for; empty when none of them fits.
    QString Code;
    // False for a best guess: the text is short, mixed, or looks more like
    // a language that was not asked for.
    bool Sure = false;
    // How sure the detector is of Code, from 0 to 100; 0 when Code is empty.
    int Confidence = 0;
    // With no candidate found: the language the text looks like, when the
    // detector knows one.
    QString Other;
};

// Tells the language of a text on this computer, in process and quickly;
// stands in for the detection that the web service does, for the engines
// that have none. Holds no state, so one may be shared.
class TLanguageDetector
{
public:
    virtual ~TLanguageDetector() = default;

    // False for the build without a detector, which finds nothing.
    virtual bool IsAvailable() const = 0;
    // The language of text among candidates (catalogue codes), or among
    // every language the detector knows when there are none.
    virtual TDetection Detect(const QString &text, const QStringList &candidates = {}) const = 0;
};

// The detector this build was made with (CMake chooses it); where there is
// none, the null detector, which finds nothing.
std::unique_ptr<TLanguageDetector> CreateLanguageDetector();
