#pragma once

#include "languages/LanguageData.h"
#include "platform/gui/SelectionPaste.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <memory>

class TDesktopSelection;
class TDismissWatch;
class TFmSelection;
class TLangList;
class TLanguagePair;
class TTranslationController;
class TTranslationJob;
struct TSelectionRead;

// Translates the text selected in any program: reads the selection, sends
// it through the controller with the Text page's languages, and shows the
// translation in the popup by the pointer; with Replace, the translation
// then takes the selection's place in the program the user was in, if that
// program still has the focus.
class TSelectionTranslation : public QObject
{
    Q_OBJECT

public:
    TSelectionTranslation(TTranslationController *controller, const TLangList *langs, TLanguagePair *pair,
        QObject *parent = nullptr);
    ~TSelectionTranslation() override;

    // The translate-selection hotkey: the popup with the translation; a
    // second press while it is up closes it.
    void TranslateSelection();
    // The replace hotkey: the selection replaced by its translation.
    void ReplaceSelection();
    // The popup's Replace button.
    void ReplaceShown();
    // The window classes that paste with Ctrl+Shift+V.
    void SetPasteShiftClasses(const QStringList &classes) { FShiftClasses = classes; }
    void retranslate(const TLanguageSection &section);

    TFmSelection *Popup() const { return FPopup; }
    TDesktopSelection *Selection() const { return FSelection.get(); }
    TSelectionPaste *Paste() const { return FPaste.get(); }

Q_SIGNALS:
    // Open in Quillory: the source and its translation for the Text page.
    void openRequested(const QString &source, const QString &translation);
    // A replacement ended (for the tests and the benchmark).
    void replaced(TSelectionPaste::TResult result);
    // The popup shows a translation, or a sentence instead.
    void shown();

private:
    void Start(bool replace);
    void TextRead(const TSelectionRead &read);
    void Translated(TTranslationJob *job);
    void StartPaste();
    void Pasted(TSelectionPaste::TResult result);
    void Say(const QString &sentence);
    QString Text(const char16_t *key, const QString &fallback) const;

    TTranslationController *FController;
    const TLangList *FLangs;
    TLanguagePair *FPair;
    std::unique_ptr<TDesktopSelection> FSelection;
    std::unique_ptr<TSelectionPaste> FPaste;
    std::unique_ptr<TDismissWatch> FDismiss;
    TFmSelection *FPopup = nullptr;
    QStringList FShiftClasses;
    TLanguageSection FSection;

    // The request under way: a later one, or the popup closed, drops what
    // an earlier one still brings.
    int FRequest = 0;
    bool FReplace = false;
    bool FPasting = false;
    quint32 FFocus = 0;
    QString FSource;
    QPointer<TTranslationJob> FJob;
};
