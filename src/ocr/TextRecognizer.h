#pragma once

#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

namespace tesseract {
class TessBaseAPI;
}

// What the recognition of a picture came to.
struct TRecognition
{
    QString Text;
    // Why nothing was read; empty when the picture was recognised (even
    // when it held no text).
    QString Error;
    // The language data that is not installed, named by its package
    // (tesseract-ocr-spa); empty when none is missing.
    QString MissingPackage;
    // Tesseract reads no text of the language at all.
    bool Unsupported = false;
};
Q_DECLARE_METATYPE(TRecognition)

// Tesseract's engine for one thread. The language data is loaded with the
// first picture of a language and kept for the next ones.
class TOcrEngine
{
public:
    TOcrEngine();
    ~TOcrEngine();
    TOcrEngine(const TOcrEngine &) = delete;
    TOcrEngine &operator=(const TOcrEngine &) = delete;

    // Reads the picture's text in a language of the catalogue ("es";
    // English for "auto"). cancel, when given, ends the work early when it
    // becomes true.
    TRecognition Recognize(
        const QImage &image, const QString &languageCode, const std::atomic_bool *cancel = nullptr);

private:
    std::unique_ptr<tesseract::TessBaseAPI> FApi;
    QString FLoaded; // Tesseract's name of the data loaded, empty when none
};

// Text recognition of pictures on a thread of its own, so that the caller's
// thread never waits for it; one engine serves every picture. Requests are
// answered in order.
class TTextRecognizer : public QObject
{
    Q_OBJECT

public:
    explicit TTextRecognizer(QObject *parent = nullptr);
    // Ends a recognition that runs, then the thread.
    ~TTextRecognizer() override;

    // Hands the picture over; recognized() answers with the same id.
    int Recognize(const QImage &image, const QString &languageCode);

Q_SIGNALS:
    void recognized(int id, const TRecognition &result);

private:
    QThread FThread;
    QObject *FWorker; // lives on FThread, and so does the engine
    std::shared_ptr<TOcrEngine> FEngine;
    std::shared_ptr<std::atomic_bool> FCancel;
    int FNextId = 0;
};
