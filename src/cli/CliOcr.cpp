/*
 * Loads a picture and runs text recognition on it in the calling thread; whichever step fails
 * first puts its reason in error, which must point to a string, and gives nothing.
 */
#include "cli/CliOcr.h"

#include "ocr/OcrImage.h"
#include "ocr/TextRecognizer.h"

std::optional<QString> RecognizeImageFile(
    const QString &fileName, const QString &languageCode, QString *error)
{
    const TOcrImageRead read = ReadOcrImage(fileName);
    if (!read.Error.isEmpty()) {
        *error = read.Error;
        return std::nullopt;
    }
    // The command line waits for nothing else: the engine runs here.
    TOcrEngine engine;
    const TRecognition result = engine.Recognize(read.Image, languageCode);
    if (!result.Error.isEmpty()) {
        *error = result.Error;
        return std::nullopt;
    }
    return result.Text;
}
