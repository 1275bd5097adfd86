/*
 * Builds in one detector only, so CLD2's header is needed just when QUILLORY_DETECT_CLD2 is
 * defined.
 */
#include "detect/LanguageDetector.h"

#include "detect/NullDetector.h"

#if defined(QUILLORY_DETECT_CLD2)
#include "detect/Cld2Detector.h"
#endif

std::unique_ptr<TLanguageDetector> CreateLanguageDetector()
{
#if defined(QUILLORY_DETECT_CLD2)
    return std::make_unique<TCld2Detector>();
#else
    return std::make_unique<TNullDetector>();
#endif
}
