#pragma once

#include "languages/LanguageData.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class TScreenAreaOverlay;
class TScreenPicture;
class TTextRecognizer;
struct TRecognition;

// "Translate a screen area": takes a still picture of the screen, lets the
// user drag a rectangle over it, and reads the rectangle's text on the
// recognizer's thread. The window puts the text into the source pane; this
// says only what was read, or why nothing was.
class TScreenAreaReader : public QObject
{
    Q_OBJECT

public:
    explicit TScreenAreaReader(QObject *parent = nullptr);
    ~TScreenAreaReader() override;

    // The desktop's screen picture in place of the one this desktop has.
    void SetScreenPicture(std::unique_ptr<TScreenPicture> picture);
    void retranslate(const TLanguageSection &section);

    // Starts, in a language of the catalogue (English for "auto"); does
    // nothing while a reading goes on.
    void Start(const QString &languageCode);
    bool Busy() const { return FBusy; }
    // The overlay while it is up.
    TScreenAreaOverlay *Overlay() const;

Q_SIGNALS:
    // The overlay is up, waiting for a rectangle.
    void overlayShown();
    // The rectangle was chosen; its text is being read.
    void reading();
    void recognized(const QString &text);
    // Nothing was read, and why, in the interface language.
    void failed(const QString &message);
    // The user cancelled.
    void cancelled();

private:
    void PictureTaken(const QImage &picture, const QRect &place);
    void AreaChosen(const QImage &area);
    void Recognized(int id, const TRecognition &result);
    void End();
    QString MessageText(const QString &key, const QString &fallback) const;

    std::unique_ptr<TScreenPicture> FPicture;
    TTextRecognizer *FRecognizer = nullptr;
    QPointer<TScreenAreaOverlay> FOverlay;
    TLanguageSection FSection;
    QString FLanguage;
    int FRequest = 0;
    bool FBusy = false;
};
