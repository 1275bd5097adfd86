/*
 * Keeps the record of the browser additions in the registry-like store, the button under the
 * machine root and the menu entries under the user's. Reads go straight to the store, while each
 * write is a function handed to ChangeRoot, which applies it through TRegistry::Modify. Such a
 * function returns whether it altered the store. Menu entries are looked up by their marker values
 * throughout, and TBrowserState gathers the whole record for the extension.
 */
#include "browser/BrowserEntries.h"

#include "options/Registry.h"

#include <QStringList>

#include <exception>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The name of the MenuExt subkey that carries the marker, in the store as read.
QString FindMenuEntry(const TRegistryFile &store, const QString &marker)
{
    for (const QString &name : store.SubkeyNames(BrowserMenuKeyPath)) {
        const TRegKeyData *key = store.FindKey(BrowserMenuKeyPath + u'\\' + name);
        if (key && key->FindValue(marker))
            return name;
    }
    return QString();
}

// Returns whether anything was removed. DeleteKey stands before the "or", so the second entry is
// deleted even when the first already set removed.
bool RemoveMenuEntries(TRegistryFile &store)
{
    bool removed = false;
    for (const QString &marker : {IEMenuOptionMarker, IEMenuTransMarker})
        if (const QString name = FindMenuEntry(store, marker); !name.isEmpty())
            removed = store.DeleteKey(BrowserMenuKeyPath + u'\\' + name) || removed;
    return removed;
}

// The old entries go first because their keys bear the captions of the language they were written
// in; without that, a change of language would leave the old pair beside the new one.
void PutMenuEntries(
    TRegistryFile &store, const QString &optionCaption, const QString &transCaption, const QString &target)
{
    RemoveMenuEntries(store);
    const std::pair<const QString &, const QString &> entries[] = {
        {optionCaption, IEMenuOptionMarker}, {transCaption, IEMenuTransMarker}};
    for (const auto &[caption, marker] : entries) {
        TRegKeyData &key = store.CreateKey(BrowserMenuKeyPath + u'\\' + caption);
        // Two values go into each key: the default one, with an empty name, holds the target, and
        // the one named by the marker holds empty text, as only its presence is looked at.
        for (const auto &[name, text] : {std::pair {QString(), target}, std::pair {marker, QString()}}) {
            const TRegValue value {name, REG_SZ, RegistryTextData(text)};
            // A value of that name is overwritten rather than appended, so the key never gets the
            // same name twice from here.
            if (TRegValue *old = key.FindValue(name))
                *old = value;
            else
                key.Values.append(value);
        }
    }
}

// Whether both entries are there under these captions, naming the target.
bool MenuEntriesAre(const TRegistryFile &store, const QString &optionCaption, const QString &transCaption,
    const QString &target)
{
    const std::pair<const QString &, const QString &> entries[] = {
        {optionCaption, IEMenuOptionMarker}, {transCaption, IEMenuTransMarker}};
    for (const auto &[caption, marker] : entries) {
        // The caption is compared exactly, so an entry left from another interface language counts
        // as different.
        if (FindMenuEntry(store, marker) != caption)
            return false;
        // The key is used without a null check: a caption that is not empty can match only when
        // FindMenuEntry has just found that key in the same store.
        const TRegValue *program = store.FindKey(BrowserMenuKeyPath + u'\\' + caption)->FindValue(QString());
        if (!program || program->Type != REG_SZ || RegistryDataText(program->Data) != target)
            return false;
    }
    return true;
}

// Turns a standard exception from the store into false with its text in error, so callers have one
// way of failure to handle.
bool ChangeRoot(TRootKey root, const std::function<bool(TRegistryFile &)> &change, QString *error)
{
    TRegistry reg;
    reg.SetRootKey(root);
    try {
        return reg.Modify(change, error);
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
}

} // namespace

QString FindMenuExtEntry(bool options)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    return FindMenuEntry(reg.ReadRoot(), options ? IEMenuOptionMarker : IEMenuTransMarker);
}

bool ToolbarKeyWritable()
{
    return TRegistry::WriteRefusal(HKEY_LOCAL_MACHINE).isEmpty();
}

// The check for write access comes first; without it the key would be opened on a root that
// refuses writing.
bool ToolbarEntryExists()
{
    if (!ToolbarKeyWritable())
        return false;
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    return reg.OpenKey(BrowserToolbarKeyPath, false) && reg.ValueExists(IEBandGuid);
}

bool WriteToolbarEntry(QString *error)
{
    if (!ToolbarKeyWritable())
        return true;
    return ChangeRoot(
        HKEY_LOCAL_MACHINE,
        [](TRegistryFile &store) {
            TRegKeyData &key = store.CreateKey(BrowserToolbarKeyPath);
            // The value's data is empty: ToolbarEntryExists asks only whether the name is there.
            const TRegValue value {IEBandGuid, REG_BINARY, QByteArray()};
            if (TRegValue *old = key.FindValue(IEBandGuid))
                *old = value;
            else
                key.Values.append(value);
            return true;
        },
        error);
}

bool DeleteToolbarEntry(QString *error)
{
    if (!ToolbarKeyWritable())
        return true;
    return ChangeRoot(
        HKEY_LOCAL_MACHINE,
        [](TRegistryFile &store) {
            TRegKeyData *key = store.FindKey(BrowserToolbarKeyPath);
            // True only when a value was really removed; a missing key or value gives false,
            // meaning the store is unchanged. Names are compared without regard to case.
            return key && key->Values.removeIf([](const TRegValue &v) {
                return v.Name.compare(IEBandGuid, Qt::CaseInsensitive) == 0;
            }) > 0;
        },
        error);
}

bool DeleteMenuEntries(QString *error)
{
    return ChangeRoot(HKEY_CURRENT_USER, RemoveMenuEntries, error);
}

bool WriteMenuEntries(
    const QString &optionCaption, const QString &transCaption, const QString &target, QString *error)
{
    return ChangeRoot(
        HKEY_CURRENT_USER,
        [&](TRegistryFile &store) {
            PutMenuEntries(store, optionCaption, transCaption, target);
            return true;
        },
        error);
}

// Looks twice: first at a plain read of the store, then, if something seems out of date, once more
// inside the change. On success renewed tells that an entry is present, not that it was written.
bool RenewMenuEntries(const QString &optionCaption, const QString &transCaption, const QString &target,
    bool *renewed, QString *error)
{
    *renewed = false;
    // Mostly there is nothing to renew: that is learnt without the lock.
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    const TRegistryFile now = reg.ReadRoot();
    const bool present =
        !FindMenuEntry(now, IEMenuOptionMarker).isEmpty() || !FindMenuEntry(now, IEMenuTransMarker).isEmpty();
    // Two cases end here without a write: no entry at all, with renewed false, and entries already
    // right, with renewed true.
    if (!present || MenuEntriesAre(now, optionCaption, transCaption, target)) {
        *renewed = present;
        return true;
    }
    // Between the first read and the lock another copy of the program may have removed or renewed
    // the entries, so both questions are asked again on the store as it is now. Entries removed
    // meanwhile are not brought back.
    return ChangeRoot(
        HKEY_CURRENT_USER,
        [&](TRegistryFile &store) {
            *renewed = !FindMenuEntry(store, IEMenuOptionMarker).isEmpty()
                || !FindMenuEntry(store, IEMenuTransMarker).isEmpty();
            if (!*renewed || MenuEntriesAre(store, optionCaption, transCaption, target))
                return false;
            PutMenuEntries(store, optionCaption, transCaption, target);
            return true;
        },
        error);
}

QJsonObject TBrowserState::ToJson() const
{
    QJsonObject object {{u"kind"_s, u"state"_s}, {u"button"_s, button}};
    // A missing entry is sent as null rather than left out, so the object has the same keys in
    // either case.
    object.insert(u"translate"_s, translate.isEmpty() ? QJsonValue() : QJsonValue(translate));
    object.insert(u"options"_s, options.isEmpty() ? QJsonValue() : QJsonValue(options));
    return object;
}

TBrowserState ReadBrowserState()
{
    TBrowserState state;
    state.button = ToolbarEntryExists();
    state.translate = FindMenuExtEntry(false);
    state.options = FindMenuExtEntry(true);
    return state;
}
