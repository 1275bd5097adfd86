#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>

// GNOME's own keyboard shortcuts for the program's two hotkeys: GNOME 43 has
// no desktop portal for global shortcuts, but its settings daemon runs a
// command for each of the custom keybindings listed in
// org.gnome.settings-daemon.plugins.media-keys. Two such keybindings, which
// run "quillory-cli --show-hide" and "quillory-cli --translate", are added
// and removed here, at the user's request; the list's other entries stay.
//
// Everything goes through the gsettings program, one run at a time, and is
// told by signals: nothing here waits.
class TGnomeKeybindings final : public QObject
{
    Q_OBJECT

public:
    enum class TState
    {
        // Not read yet, or a change is under way.
        Unknown,
        // The list lacks one or both of the program's keybindings.
        Absent,
        // Both are in the list.
        Present,
        // No gsettings, or no schema of GNOME's settings daemon.
        Unavailable,
    };
    Q_ENUM(TState)

    explicit TGnomeKeybindings(QObject *parent = nullptr);
    ~TGnomeKeybindings() override;

    // Whether the session is GNOME's (XDG_CURRENT_DESKTOP lists it).
    static bool IsGnomeSession();
    // The paths of the program's keybindings in the settings.
    static QString ShowHidePath();
    static QString TranslatePath();
    // GNOME's name of a hotkey as the Options page shows it ("Ctrl + Alt +
    // T" is "<Control><Alt>t"); empty for no hotkey.
    static QString Accelerator(const QString &hotkeyText);
    // A list of strings in GVariant's text form, as gsettings prints and
    // reads it ("@as []", "['/a/', '/b/']").
    static QStringList ParseList(const QString &text);
    static QString FormatList(const QStringList &list);

    // The command-line program the keybindings run: quillory-cli beside
    // this program when it is there, else the one on the PATH.
    void SetCliPath(const QString &path) { FCli = path; }
    QString CliPath() const { return FCli; }

    TState State() const { return FState; }
    bool Busy() const { return FProcess != nullptr; }

    // Reads the list; stateChanged tells what it holds.
    void Read();
    // Writes both keybindings with the hotkeys given (texts as the Options
    // page shows them) and adds them to the list.
    void Add(const QString &showHotkey, const QString &transHotkey);
    // Takes both out of the list and resets their keys.
    void Remove();

Q_SIGNALS:
    void stateChanged(TGnomeKeybindings::TState state);
    // A step failed: gsettings' words, or why it did not run.
    void failed(const QString &error);

private:
    struct TStep
    {
        QStringList Arguments;
        // Given gsettings' output; may queue further steps.
        std::function<void(const QString &)> Then;
    };

    void Queue(QStringList arguments, std::function<void(const QString &)> then = {});
    void RunNext();
    void StepFinished(int exitCode, QProcess::ExitStatus status);
    void StepFailed(QProcess::ProcessError error);
    void Fail(const QString &error);
    void SetState(TState state);
    void ReadListThen(std::function<void(const QStringList &)> then);

    QString FCli;
    std::unique_ptr<QProcess> FProcess;
    QList<TStep> FSteps;
    TStep FCurrent;
    TState FState = TState::Unknown;
};
