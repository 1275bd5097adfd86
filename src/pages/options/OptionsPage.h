#pragma once

#include "backend/TranslationBackend.h"
#include "languages/LanguageData.h"
#include "look/QuPanel.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class QKeyEvent;
class QLabel;
class QLineEdit;
class TGlobalHotkeys;
class TGnomeKeybindings;
class TQuSpeedButton;
class TLanguageSection;
class TMyTipInfo;
class TBrowserChanges;
struct TBrowserSetup;
struct TServiceSettings;
struct TOptions;
namespace Ui {
class TOptionsPage;
}

// The Options page: start at login, what closing the window does, how HTML
// files are translated, the hotkeys, the browser additions, and the
// engine that translates. Made
// the first time it is shown; showing it again drops unsaved changes.
class TOptionsPage : public TQuPaintPanel
{
    Q_OBJECT

public:
    explicit TOptionsPage(TOptions *options, QWidget *parent = nullptr);
    ~TOptionsPage() override;

    // Load: the stored options into the controls. Save (the Save button): the
    // controls into the store, then the hotkeys registered anew, with a
    // balloon for a combination that is taken.
    enum class TTransfer
    {
        Load,
        Save
    };
    void LoadSaveOptions(TTransfer transfer);
    void retranslate(const TLanguageSection &section);

    // The window's hotkeys, and its words for a combination that is taken.
    void SetHotkeys(TGlobalHotkeys *hotkeys, const QString *msgHotkey);
    // The program that starts at login: this one unless a test says which.
    void SetProgramPath(const QString &path) { FProgramPath = path; }
    // The command of the start-at-login entry: "<program>" Start.
    QString RunCommand() const;
    // The page's balloon (a refused hotkey, what Save did), while it is up.
    TMyTipInfo *Tip() const;

    // The browser additions: the Add and Remove buttons of each show whether
    // it is present, and a line below says which browsers are set up. An Add
    // or Remove is done on the thread of changes, which may wait for another
    // copy's lock on the store; meanwhile the four buttons are disabled, and
    // its end says what was done, or that nothing was and why.
    void UpdateIEButtons();
    // The thread of changes the window shares; the page makes its own when
    // it is given none.
    void SetBrowserChanges(TBrowserChanges *changes);
    // The captions the menu entries get when they are added.
    void SetMenuCaptions(const QString &optionCaption, const QString &transCaption);
    // Where the program's host and packed extension are; the program's own
    // folder unless set.
    void SetProgramFolder(const QString &folder) { FProgramFolder = folder; }
    // On GNOME without the portal for hotkeys: GNOME's own keybindings that
    // run quillory-cli for them, which btnHotkeyGnome adds or removes.
    TGnomeKeybindings *GnomeKeybindings() const { return FGnome; }

public Q_SLOTS:
    // Saves, and a balloon at the button says whether the options were
    // stored.
    void btnSaveClick();
    void btnIEAddClick();
    void btnIEDelClick();
    void btnIEAdd2Click();
    void btnIEDel2Click();
    // Adds GNOME's keybindings for the two hotkeys, or removes them.
    void btnHotkeyGnomeClick();

Q_SIGNALS:
    // The translate hotkey's text, for the hints of the Translate buttons.
    void translateHotkeyChanged(const QString &text);
    // A save changed the engine, its server or the offline fallback.
    void engineChanged();
    // An Add or Remove of a browser addition was done, or said why not.
    void browserChangeFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadSaveRunEntry(bool load);
    void LoadEngine(const TServiceSettings &stored);
    bool SaveEngine();
    void UpdateEngineControls();
    void RetranslateEngines();
    TEngineKind ChosenEngine() const;
    void ApplyHotkeys(bool report);
    void ShowRefusal(QLineEdit *edit);
    void ShowBalloon(QLineEdit *edit, const QString &text);
    void ShowTip(QWidget *control, const QString &text);
    QString ShownHotkey(const QString &stored) const;
    QString StoredHotkey(const QString &shown) const;
    void edtHotkeyTransKeyDown(QLineEdit *edit, QKeyEvent *event);
    void UpdateHotkeyNotice();
    void UpdateGnomeKeybindings();
    void LayOutHotkeys();
    QLineEdit *NewHotkeyEdit(const QString &name);
    QList<QLineEdit *> HotkeyEdits() const;
    void ShowBrowsers(const TBrowserSetup *outcome, bool added);
    void StartBrowserChange(int kind);
    TBrowserChanges *BrowserChanges();
    QString MessageText(const QString &key, const QString &fallback) const;

    TOptions *FOptions;
    std::unique_ptr<Ui::TOptionsPage> FUi;
    TGlobalHotkeys *FHotkeys = nullptr;
    const QString *FMsgHotkey = nullptr;
    QString FProgramPath;
    QLabel *lblHotkeyNotice = nullptr;
    // What the desktop says of the hotkeys: the keys it bound for them, or
    // where they reach the program only in part.
    QLabel *lblHotkeyDesktop = nullptr;
    // Adds or removes GNOME's keybindings; shown on GNOME without the portal.
    TQuSpeedButton *btnHotkeyGnome = nullptr;
    TGnomeKeybindings *FGnome = nullptr;
    // Where the clipboard watch sees copies only while the window has the
    // focus (GNOME natively on Wayland), it says so.
    QLabel *lblClipboardDesktop = nullptr;
    // The hotkeys that translate the selection of another program, replace
    // it with its translation, and translate a screen area.
    QLabel *lblSel = nullptr;
    QLineEdit *edtHotkeySel = nullptr;
    QLabel *lblReplace = nullptr;
    QLineEdit *edtHotkeyReplace = nullptr;
    QLabel *lblOcr = nullptr;
    QLineEdit *edtHotkeyOcr = nullptr;
    QPointer<TMyTipInfo> FTip;
    int FBalloons = 0; // balloons shown so far
    QStringList FSaveFailures; // what the last Save could not store
    QString FNoHotkeyText = QStringLiteral("None");
    TLanguageSection FSection;
    QString FProgramFolder;
    QString FIEOptionCaption;
    QString FIETransCaption;
    TBrowserChanges *FBrowserChanges = nullptr;
    bool FBrowserChanging = false;
};
