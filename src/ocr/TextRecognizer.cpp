#include "ocr/TextRecognizer.h"

#include "ocr/OcrImage.h"
#include "ocr/OcrLanguages.h"

#include <algorithm>
#include <array>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

using namespace Qt::StringLiterals;

namespace {

// A recognition that runs longer than this is ended with what it has.
constexpr int DeadlineMs = 60'000;

// Tesseract reads text best when its lines are some 30 pixels high; screen
// text is half that, so pictures of screen areas are enlarged by half first
// (which reads 10-point text as well as twice, in half the time).
constexpr int SmallPictureSide = 2000;

// The picture's background: its commonest grey.
int Background(const QImage &gray)
{
    std::array<qint64, 256> histogram {};
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            ++histogram[row[x]];
    }
    return int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
}

} // namespace

TOcrEngine::TOcrEngine() = default;

TOcrEngine::~TOcrEngine()
{
    if (FApi)
        FApi->End();
}

TRecognition TOcrEngine::Recognize(
    const QImage &image, const QString &languageCode, const std::atomic_bool *cancel)
{
    TRecognition result;
    if (image.isNull()) {
        result.Error = u"there is no picture"_s;
        return result;
    }
    if (const QString refusal = RefuseOcrSize(image.size()); !refusal.isEmpty()) {
        result.Error = refusal;
        return result;
    }
    const QString language = TesseractLanguage(languageCode);
    if (language.isEmpty()) {
        result.Unsupported = true;
        result.Error = u"text recognition does not read the language \"%1\""_s.arg(languageCode);
        return result;
    }
    if (!FApi)
        FApi = std::make_unique<tesseract::TessBaseAPI>();
    if (FLoaded != language) {
        FLoaded.clear();
        // The data folder is Tesseract's own, or TESSDATA_PREFIX.
        if (FApi->Init(nullptr, language.toUtf8().constData(), tesseract::OEM_LSTM_ONLY) != 0) {
            result.MissingPackage = TesseractPackage(language);
            result.Error = u"the text recognition data of this language is not installed (package %1)"_s.arg(
                result.MissingPackage);
            return result;
        }
        FLoaded = language;
        // The picture comes dark on light (below), so the lines need not be
        // tried once more inverted, which Tesseract does for every line it
        // is unsure of.
        FApi->SetVariable("tessedit_do_invert", "0");
        // A dragged rectangle holds one block of text: no columns to find.
        FApi->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    }

    QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // Light text on a dark background is turned dark on light.
    if (Background(gray) < 128)
        gray.invertPixels();
    if (gray.width() <= SmallPictureSide && gray.height() <= SmallPictureSide)
        gray = gray.scaled(gray.size() * 3 / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    FApi->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    // Screen pixels, at the density of the enlargement.
    FApi->SetSourceResolution(96 * gray.width() / image.width());

    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(DeadlineMs);
    if (cancel) {
        monitor.cancel_this = const_cast<std::atomic_bool *>(cancel);
        monitor.cancel = [](void *flag, int) { return static_cast<std::atomic_bool *>(flag)->load(); };
    }
    if (FApi->Recognize(&monitor) != 0) {
        FApi->Clear();
        result.Error = u"the text could not be recognised"_s;
        return result;
    }
    const std::unique_ptr<char[]> text(FApi->GetUTF8Text());
    FApi->Clear();
    result.Text = text ? QString::fromUtf8(text.get()).trimmed() : QString();
    return result;
}

TTextRecognizer::TTextRecognizer(QObject *parent)
    : QObject(parent)
    , FWorker(new QObject)
    , FEngine(std::make_shared<TOcrEngine>())
    , FCancel(std::make_shared<std::atomic_bool>(false))
{
    qRegisterMetaType<TRecognition>();
    FThread.setObjectName(u"TextRecognizer"_s);
    FWorker->moveToThread(&FThread);
    connect(&FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    FThread.start();
}

TTextRecognizer::~TTextRecognizer()
{
    FCancel->store(true);
    FThread.quit();
    FThread.wait();
}

int TTextRecognizer::Recognize(const QImage &image, const QString &languageCode)
{
    const int id = ++FNextId;
    QMetaObject::invokeMethod(
        FWorker,
        [this, id, image, languageCode, engine = FEngine, cancel = FCancel] {
            const TRecognition result = engine->Recognize(image, languageCode, cancel.get());
            // Queued to the recognizer's thread; dropped if it is gone.
            QMetaObject::invokeMethod(
                this, [this, id, result] { Q_EMIT recognized(id, result); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return id;
}
