/*
 * Edits GNOME's custom keybindings by running gsettings as a chain of child processes. Public
 * calls append steps to FSteps; RunNext starts the first, and StepFinished hands its output to the
 * step's Then, which may append more, until the queue is empty. FProcess is set while a step runs,
 * and FCurrent is that step. Add and Remove end with a fresh read, so the state told comes from
 * the settings and not from what was meant to be written. The first failed step drops the rest.
 */
#include "platform/gui/GnomeKeybindings.h"

#include "platform/HotkeyText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeySequence>

using namespace Qt::StringLiterals;

namespace {

const QString MediaKeys = u"org.gnome.settings-daemon.plugins.media-keys"_s;
const QString CustomKeybinding = u"org.gnome.settings-daemon.plugins.media-keys.custom-keybinding"_s;
const QString ListKey = u"custom-keybindings"_s;
const QString Folder = u"/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"_s;

// The command is stored as one line of text, so an argument that is empty or has a character
// outside the plain set is put in single quotes. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
QString QuoteArgument(const QString &argument)
{
    static const QString plain = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+=:,"_s;
    bool quote = argument.isEmpty();
    for (QChar c : argument)
        quote = quote || !plain.contains(c);
    if (!quote)
        return argument;
    QString quoted = argument;
    quoted.replace(u"'"_s, u"'\\''"_s);
    return u"'"_s + quoted + u"'"_s;
}

// A string in GVariant's text form, single-quoted.
QString GVariantString(const QString &text)
{
    // For a command this comes on top of QuoteArgument, whose quotes are escaped in turn: 'a b'
    // --translate is written as '\'a b\' --translate'.
    QString escaped;
    for (QChar c : text) {
        if (c == u'\\' || c == u'\'')
            escaped += u'\\';
        escaped += c;
    }
    return u"'"_s + escaped + u"'"_s;
}

} // namespace

TGnomeKeybindings::TGnomeKeybindings(QObject *parent)
    : QObject(parent)
{
    const QString beside = QCoreApplication::applicationDirPath() + u"/quillory-cli"_s;
    FCli = QFileInfo(beside).isExecutable() ? beside : u"quillory-cli"_s;
}

TGnomeKeybindings::~TGnomeKeybindings()
{
    // A run under way ends on its own; it is not waited for.
    if (FProcess) {
        // Destroying a running QProcess kills it and blocks until it has ended, so ownership is
        // given up here and the process object deletes itself later.
        QProcess *running = FProcess.release();
        running->disconnect(this);
        connect(running, &QProcess::finished, running, &QObject::deleteLater);
        connect(running, &QProcess::errorOccurred, running, &QObject::deleteLater);
    }
}

bool TGnomeKeybindings::IsGnomeSession()
{
    // The variable may hold several names, and each is compared whole: ubuntu:GNOME matches, a
    // lone GNOME-Classic does not.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    for (const QString &desktop : desktops)
        if (desktop.compare(u"GNOME"_s, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TGnomeKeybindings::ShowHidePath()
{
    return Folder + u"quillory-show-hide/"_s;
}

QString TGnomeKeybindings::TranslatePath()
{
    return Folder + u"quillory-translate/"_s;
}

QString TGnomeKeybindings::Accelerator(const QString &hotkeyText)
{
    const QKeyCombination combination = HotkeyCombination(ParseHotkeyText(hotkeyText));
    const Qt::Key key = combination.key();
    if (key == Qt::Key(0))
        return {};
    QString accelerator;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        accelerator += u"<Control>"_s;
    if (modifiers & Qt::AltModifier)
        accelerator += u"<Alt>"_s;
    if (modifiers & Qt::ShiftModifier)
        accelerator += u"<Shift>"_s;
    // Keys whose name in Qt differs from the one GNOME reads: Qt writes PgUp where the accelerator
    // needs Page_Up. Other keys, such as F5, keep Qt's portable name.
    static const QHash<int, QString> named {{Qt::Key_PageUp, u"Page_Up"_s},
        {Qt::Key_PageDown, u"Page_Down"_s}, {Qt::Key_Insert, u"Insert"_s}, {Qt::Key_Delete, u"Delete"_s},
        {Qt::Key_Escape, u"Escape"_s}, {Qt::Key_Backspace, u"BackSpace"_s}, {Qt::Key_Space, u"space"_s},
        {Qt::Key_CapsLock, u"Caps_Lock"_s}, {Qt::Key_NumLock, u"Num_Lock"_s},
        {Qt::Key_ScrollLock, u"Scroll_Lock"_s}};
    QString name = named.value(key);
    if (name.isEmpty())
        name = QKeySequence(key).toString(QKeySequence::PortableText);
    // Qt names letters in capitals; the accelerator takes the small letter and tells Shift by its
    // own <Shift> part.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        name = name.toLower();
    return accelerator + name;
}

QStringList TGnomeKeybindings::ParseList(const QString &text)
{
    QStringList list;
    // A type prefix such as @as before the bracket is skipped; text without a bracket gives an
    // empty list.
    const qsizetype open = text.indexOf(u'[');
    if (open < 0)
        return list;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar quote = text.at(i);
        if (quote == u']')
            break;
        if (quote != u'\'' && quote != u'"')
            continue;
        QString item;
        // The item ends at the same kind of quote that opened it. A backslash is dropped and the
        // character after it taken as it is, so 'it\'s' gives it's. Afterwards i rests on the
        // closing quote, which the outer loop steps over.
        for (++i; i < text.size() && text.at(i) != quote; ++i) {
            if (text.at(i) == u'\\' && i + 1 < text.size())
                ++i;
            item += text.at(i);
        }
        list.append(item);
    }
    return list;
}

QString TGnomeKeybindings::FormatList(const QStringList &list)
{
    // Empty brackets do not show the type of their elements, so the type is written out.
    if (list.isEmpty())
        return u"@as []"_s;
    QStringList items;
    for (const QString &item : list)
        items.append(GVariantString(item));
    return u"["_s + items.join(u", "_s) + u"]"_s;
}

void TGnomeKeybindings::Read()
{
    ReadListThen([this](const QStringList &list) {
        SetState(list.contains(ShowHidePath()) && list.contains(TranslatePath()) ? TState::Present
                                                                                 : TState::Absent);
    });
}

void TGnomeKeybindings::Add(const QString &showHotkey, const QString &transHotkey)
{
    // Leaving the old state also makes the closing Read emit stateChanged when the list ends as it
    // began, since SetState is silent about an unchanged state.
    SetState(TState::Unknown);
    const QString cli = QuoteArgument(FCli);
    const struct
    {
        QString Path;
        QString Name;
        QString Command;
        QString Binding;
    } bindings[] = {
        {ShowHidePath(), u"Quillory: show or hide"_s, cli + u" --show-hide"_s, Accelerator(showHotkey)},
        {TranslatePath(), u"Quillory: translate"_s, cli + u" --translate"_s, Accelerator(transHotkey)},
    };
    for (const auto &binding : bindings) {
        // The schema has no fixed path, so gsettings needs the path after a colon to know which
        // keybinding is meant.
        const QString schema = CustomKeybinding + u':' + binding.Path;
        Queue({u"set"_s, schema, u"name"_s, GVariantString(binding.Name)});
        Queue({u"set"_s, schema, u"command"_s, GVariantString(binding.Command)});
        Queue({u"set"_s, schema, u"binding"_s, GVariantString(binding.Binding)});
    }
    // The list last, once the keybindings it names are complete; read just
    // before it is written, so that what others added meanwhile stays.
    ReadListThen([this](const QStringList &list) {
        QStringList changed = list;
        // Only a missing path is appended: adding twice leaves one entry of each, and the other
        // entries keep their order.
        for (const QString &path : {ShowHidePath(), TranslatePath()})
            if (!changed.contains(path))
                changed.append(path);
        Queue({u"set"_s, MediaKeys, ListKey, FormatList(changed)});
        Read();
    });
}

void TGnomeKeybindings::Remove()
{
    SetState(TState::Unknown);
    ReadListThen([this](const QStringList &list) {
        QStringList changed = list;
        changed.removeAll(ShowHidePath());
        changed.removeAll(TranslatePath());
        // The list is written before the keys are reset, so it no longer names the two entries
        // when their contents go.
        Queue({u"set"_s, MediaKeys, ListKey, FormatList(changed)});
        for (const QString &path : {ShowHidePath(), TranslatePath()})
            Queue({u"reset-recursively"_s, CustomKeybinding + u':' + path});
        Read();
    });
}

void TGnomeKeybindings::ReadListThen(std::function<void(const QStringList &)> then)
{
    Queue({u"get"_s, MediaKeys, ListKey}, [then](const QString &output) { then(ParseList(output)); });
}

void TGnomeKeybindings::Queue(QStringList arguments, std::function<void(const QString &)> then)
{
    FSteps.append({std::move(arguments), std::move(then)});
    // While a step runs, the new one only waits. Within a step's Then no process is held, so the
    // step at the head of the queue starts at once.
    if (!FProcess)
        RunNext();
}

void TGnomeKeybindings::RunNext()
{
    if (FSteps.isEmpty())
        return;
    FCurrent = FSteps.takeFirst();
    FProcess = std::make_unique<QProcess>();
    FProcess->setProgram(u"gsettings"_s);
    FProcess->setArguments(FCurrent.Arguments);
    connect(FProcess.get(), &QProcess::finished, this, &TGnomeKeybindings::StepFinished);
    connect(FProcess.get(), &QProcess::errorOccurred, this, &TGnomeKeybindings::StepFailed);
    FProcess->start();
}

void TGnomeKeybindings::StepFinished(int exitCode, QProcess::ExitStatus status)
{
    // This runs inside a signal of the process, which therefore must not be destroyed here;
    // deleteLater keeps it alive for the reads below. Releasing it also lets the callback's Queue
    // start the next step.
    QProcess *done = FProcess.release();
    done->disconnect(this);
    done->deleteLater();
    const QString output = QString::fromUtf8(done->readAllStandardOutput());
    if (status != QProcess::NormalExit || exitCode != 0) {
        const QString error = QString::fromLocal8Bit(done->readAllStandardError()).trimmed();
        Fail(error.isEmpty() ? u"gsettings %1 failed"_s.arg(FCurrent.Arguments.value(0)) : error);
        return;
    }
    // Moved to a local first: a step queued by the callback may start at once and overwrite
    // FCurrent while the callback still runs.
    const std::function<void(const QString &)> then = std::move(FCurrent.Then);
    if (then)
        then(output);
    // The callback may have started the next step already through Queue.
    if (!FProcess)
        RunNext();
}

void TGnomeKeybindings::StepFailed(QProcess::ProcessError error)
{
    // A program that ran ends through finished.
    if (error != QProcess::FailedToStart)
        return;
    // QProcess does not emit finished for a program that never started, so FProcess is cleared
    // here as well.
    QProcess *done = FProcess.release();
    done->disconnect(this);
    done->deleteLater();
    Fail(u"gsettings did not start: %1"_s.arg(done->errorString()));
}

// The steps left are dropped. A change that failed has the list read
// again; a failed read means there is no list to change.
void TGnomeKeybindings::Fail(const QString &error)
{
    FSteps.clear();
    // Worked out before the signal, because a slot may queue new work and so replace FCurrent.
    const bool reading = FCurrent.Arguments.value(0) == u"get"_s;
    Q_EMIT failed(error);
    if (reading)
        SetState(TState::Unavailable);
    else
        Read();
}

void TGnomeKeybindings::SetState(TState state)
{
    if (FState == state)
        return;
    FState = state;
    Q_EMIT stateChanged(state);
}
