/*
 * Runs one reading of a screen area from start to end: picture, rectangle, recognition, result.
 * Start asks for the picture, PictureTaken puts the overlay over it, AreaChosen sends the cut-out
 * to the recognizer and Recognized reports the text or the reason there is none. The steps are
 * joined by signals, so FBusy marks a reading in progress and FRequest tells its answer from
 * others. End clears both before the outcome is signalled, so a slot may call Start again.
 */
#include "screenarea/ScreenAreaReader.h"

#include "ocr/TextRecognizer.h"
#include "platform/gui/GuiBackends.h"
#include "platform/gui/ScreenPicture.h"
#include "screenarea/ScreenAreaOverlay.h"

using namespace Qt::StringLiterals;

TScreenAreaReader::TScreenAreaReader(QObject *parent)
    : QObject(parent)
    , FRecognizer(new TTextRecognizer(this))
{
    connect(FRecognizer, &TTextRecognizer::recognized, this, &TScreenAreaReader::Recognized);
    SetScreenPicture(CreateScreenPicture());
}

TScreenAreaReader::~TScreenAreaReader()
{
    // The overlay is created without a parent, so nothing else deletes it if the reader goes
    // first. The QPointer is null when the overlay has already deleted itself.
    if (FOverlay)
        delete FOverlay.data();
}

TScreenAreaOverlay *TScreenAreaReader::Overlay() const
{
    return FOverlay.data();
}

void TScreenAreaReader::SetScreenPicture(std::unique_ptr<TScreenPicture> picture)
{
    FPicture = std::move(picture);
    // The unique_ptr is the one owner; a QObject parent would delete the picture a second time.
    FPicture->setParent(nullptr);
    connect(FPicture.get(), &TScreenPicture::taken, this, &TScreenAreaReader::PictureTaken);
    connect(FPicture.get(), &TScreenPicture::failed, this,
        [this](TScreenPicture::TFailure failure, const QString &reason) {
            // A failure that comes when no reading is going on has nobody waiting for it and is
            // dropped.
            if (!FBusy)
                return;
            End();
            switch (failure) {
            case TScreenPicture::TFailure::Cancelled:
                Q_EMIT cancelled();
                break;
            case TScreenPicture::TFailure::NoPortal:
                Q_EMIT failed(MessageText(u"MSG_OCR_NO_PORTAL"_s,
                    u"This desktop offers no screenshot portal (org.freedesktop.portal.Screenshot): install "
                    "xdg-desktop-portal and your desktop's portal (xdg-desktop-portal-kde, -gnome or -wlr)."_s));
                break;
            case TScreenPicture::TFailure::Failed:
                Q_EMIT failed(
                    MessageText(u"MSG_OCR_NO_PICTURE"_s, u"No picture of the screen: %s"_s).arg(reason));
                break;
            }
        });
}

void TScreenAreaReader::retranslate(const TLanguageSection &section)
{
    FSection = section;
}

QString TScreenAreaReader::MessageText(const QString &key, const QString &fallback) const
{
    QString text = FSection.Given(key) ? FSection.Value(key) : fallback;
    // Texts mark their gap with %s, while QString::arg fills %1; the change is made for the
    // fallback too.
    return text.replace(u"%s"_s, u"%1"_s);
}

void TScreenAreaReader::Start(const QString &languageCode)
{
    if (FBusy)
        return;
    // Set before Take, because PictureTaken and the failure handler ignore what comes while it is
    // false, even a signal sent from within Take.
    FBusy = true;
    FLanguage = languageCode;
    FPicture->Take();
}

void TScreenAreaReader::PictureTaken(const QImage &picture, const QRect &place)
{
    // A second picture for the same reading must not replace the overlay the user is dragging on.
    if (!FBusy || FOverlay)
        return;
    FOverlay = new TScreenAreaOverlay(picture, place);
    FOverlay->SetHint(
        MessageText(u"LBL_OCR_HINT"_s, u"Drag a rectangle around the text to translate. Esc cancels."_s));
    connect(FOverlay, &TScreenAreaOverlay::chosen, this, &TScreenAreaReader::AreaChosen);
    connect(FOverlay, &TScreenAreaOverlay::cancelled, this, [this] {
        End();
        Q_EMIT cancelled();
    });
    FOverlay->ShowOver();
    Q_EMIT overlayShown();
}

void TScreenAreaReader::AreaChosen(const QImage &area)
{
    // FBusy stays true here, so Start is refused until Recognized has dealt with this number.
    FRequest = FRecognizer->Recognize(area, FLanguage);
    Q_EMIT reading();
}

void TScreenAreaReader::Recognized(int id, const TRecognition &result)
{
    // Answers to another request, or to a reading already ended, are dropped.
    if (id != FRequest || !FBusy)
        return;
    End();
    // The most specific reason is told first: missing data, then an unsupported language, then a
    // general error. Text of nothing but white space counts as a failure too, so recognized
    // carries something to translate.
    if (!result.MissingPackage.isEmpty()) {
        Q_EMIT failed(MessageText(u"MSG_OCR_NO_DATA"_s,
            u"The text recognition data for this language is not installed: install the package %s."_s)
                          .arg(result.MissingPackage));
    } else if (result.Unsupported) {
        Q_EMIT failed(MessageText(u"MSG_OCR_NO_LANGUAGE"_s,
            u"Text recognition does not read this language (%s); choose another source language."_s)
                          .arg(FLanguage));
    } else if (!result.Error.isEmpty()) {
        Q_EMIT failed(
            MessageText(u"MSG_OCR_FAILED"_s, u"The text could not be recognised: %s"_s).arg(result.Error));
    } else if (result.Text.trimmed().isEmpty()) {
        Q_EMIT failed(MessageText(u"MSG_OCR_NO_TEXT"_s, u"No text was found in the area."_s));
    } else {
        Q_EMIT recognized(result.Text);
    }
}

void TScreenAreaReader::End()
{
    FBusy = false;
    FRequest = 0;
}
