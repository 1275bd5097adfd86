/*
 * Fills TOptions from a registry-like store and writes its groups of fields back. Load reads the
 * store once, ReadInto gives each field the stored value or a default, and a copy of the result
 * stays in FLoaded as the baseline. Values found with a foreign type go into FKept; the savers,
 * apart from SaveEngine, pass through Write, which leaves such a value on disk while its field
 * still equals the baseline. Stored links the two sides by finding the field behind a stored name.
 * ServiceWithEnvironment applies the environment to a copy, so what it overrides is not saved.
 */
#include "options/Options.h"

#include "options/Registry.h"
#include "options/Settings.h"
#include "platform/ErrorReport.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The pair must have an entry in the settings table. A miss stops a debug build at the assertion;
// a release build has no check, so a new name needs its table entry first.
const TSettingDef &Def(const QString &key, const QString &name)
{
    const TSettingDef *def = FindSetting(key, name);
    Q_ASSERT(def);
    return *def;
}

// A value of the store as the table types it; nothing when it is absent or
// stored with another type. The subkeys' texts have only ever been read as
// plain REG_SZ.
std::optional<QVariant> TypedValue(const TRegValue *value, const TSettingDef &def)
{
    switch (def.Type) {
    case TSettingType::Boolean:
    case TSettingType::Integer: {
        if (value->Type != REG_DWORD || value->Data.size() != 4)
            return std::nullopt;
        // Read as signed: the bytes FF FF FF FF give -1, so the range tests in ReadInto have to
        // look below zero too.
        const qint32 number = qFromLittleEndian<qint32>(value->Data.constData());
        return def.Type == TSettingType::Boolean ? QVariant(number != 0) : QVariant(number);
    }
    case TSettingType::Text:
        if (value->Type != REG_SZ && (value->Type != REG_EXPAND_SZ || !def.Key.isEmpty()))
            return std::nullopt;
        return RegistryDataText(value->Data);
    }
    return std::nullopt;
}

// The store being read, and the names of the values found there with another
// type or size than their own.
// The settings key and its subkeys are found in one pass over the store,
// which other programs' keys may make large.
struct TReading
{
    // The map holds pointers into store.Keys, so the store must outlive this object and must not
    // change meanwhile.
    TReading(const TRegistryFile &store, QStringList *ignored)
        : Ignored(ignored)
    {
        const QString own = TRegistryFile::NormalizePath(SettingsKeyPath);
        for (const TRegKeyData &key : store.Keys) {
            if (!key.Path.startsWith(own, Qt::CaseInsensitive))
                continue;
            // A matching prefix is not enough: a sibling key whose name merely starts with the
            // same letters passes the test above. Equal length means the settings key itself, and
            // a backslash right after the prefix means a key below it.
            if (key.Path.size() == own.size())
                Keys.insert(QString(), &key);
            else if (key.Path.at(own.size()) == u'\\')
                Keys.insert(key.Path.mid(own.size() + 1).toCaseFolded(), &key);
        }
    }

    QHash<QString, const TRegKeyData *> Keys; // below the settings key, case-folded; empty: itself
    QStringList *Ignored;
};

// Absent and mistyped values both come back as nothing, but a mistyped one is also noted in
// Ignored, under its name relative to the settings key, such as Window\Left. Load and Write rely
// on that form.
std::optional<QVariant> StoredValue(const TReading &in, const TSettingDef &def)
{
    const TRegKeyData *key = in.Keys.value(def.Key.toCaseFolded());
    const TRegValue *value = key ? key->FindValue(def.Name) : nullptr;
    if (!value)
        return std::nullopt;
    auto typed = TypedValue(value, def);
    if (!typed && in.Ignored)
        in.Ignored->append(def.Key.isEmpty() ? def.Name : def.Key + u'\\' + def.Name);
    return typed;
}

QVariant Value(const TReading &in, const QString &key, const QString &name)
{
    const TSettingDef &def = Def(key, name);
    return StoredValue(in, def).value_or(def.Default);
}

QVariant Value(const TReading &in, const QString &name)
{
    return Value(in, QString(), name);
}

// The dialog memory has no default of its own.
template<typename T> std::optional<T> Remembered(const TReading &store, const QString &name)
{
    const QVariant value = Value(store, name);
    if (!value.isValid())
        return std::nullopt;
    return value.value<T>();
}

// A stored count of the service's, when it is in range; the default otherwise.
void LoadServiceCount(const TReading &store, const QString &name, int low, int high, int &count)
{
    // Both limits are allowed values. A number outside them is replaced by the default, not moved
    // to the nearest limit: 0 for a count that starts at 1 gives the default, not 1.
    const TSettingDef &def = Def(ServiceKeyName, name);
    const auto stored = StoredValue(store, def);
    const bool valid = stored && stored->toInt() >= low && stored->toInt() <= high;
    count = valid ? stored->toInt() : def.Default.toInt();
}

// The fields are set whether or not the store has a value for them, so a second load leaves
// nothing of the first behind, and an empty store gives the defaults, as the constructor needs.
void ReadInto(TOptions &options, const TRegistryFile &file)
{
    options.ignoredValues.clear();
    const TReading store {file, &options.ignoredValues};
    options.watch = Value(store, u"Watch"_s).toBool();
    options.autoCopy = Value(store, u"CopyBack"_s).toBool();
    options.transCol = Value(store, u"TransCol"_s).toBool();
    options.asComment = Value(store, u"AsComment"_s).toBool();
    options.backup = Value(store, u"Backup"_s).toBool();
    options.skin = Value(store, u"Skin"_s).toInt();
    if (options.skin < 0 || options.skin >= TOptions::SchemeCount)
        options.skin = Def(QString(), u"Skin"_s).Default.toInt();

    const QVariant bounds[] = {Value(store, WindowKeyName, u"Left"_s), Value(store, WindowKeyName, u"Top"_s),
        Value(store, WindowKeyName, u"Width"_s), Value(store, WindowKeyName, u"Height"_s)};
    options.windowBounds.reset();
    // Four parts or none: with one of them missing from both store and table, windowBounds stays
    // empty.
    if (std::all_of(std::begin(bounds), std::end(bounds), [](const QVariant &v) { return v.isValid(); }))
        options.windowBounds =
            QRect(bounds[0].toInt(), bounds[1].toInt(), bounds[2].toInt(), bounds[3].toInt());
    options.windowMaximized = Value(store, WindowKeyName, u"Maximized"_s).toBool();

    options.minClose = Value(store, u"MinClose"_s).toBool();
    options.htmlToText = Value(store, u"HtmlToText"_s).toBool();
    // Written as HotKeyShow and looked for as HotkeyShow: the same value.
    options.hotkeyShow = Value(store, HotkeyShowPresenceName).toString();
    options.hotkeyTrans = Value(store, u"HotkeyTrans"_s).toString();
    options.hotkeyOcr = Value(store, u"HotkeyOcr"_s).toString();
    options.hotkeySel = Value(store, u"HotkeySel"_s).toString();
    options.hotkeyReplace = Value(store, u"HotkeyReplace"_s).toString();
    options.pasteShiftClasses.clear();
    // The names are trimmed and blank ones dropped: "a, ,b" gives a and b, and an empty text gives
    // no names, although split returns one empty part for it.
    for (const QString &name : Value(store, u"PasteShiftClasses"_s).toString().split(u','))
        if (!name.trimmed().isEmpty())
            options.pasteShiftClasses.append(name.trimmed());

    options.lastSource = Value(store, u"LastSrc"_s).toInt();
    options.lastDestination = Value(store, u"LastDst"_s).toInt();
    options.lastDestinationStored = StoredValue(store, Def(QString(), u"LastDst"_s)).has_value();
    options.lastSourceCode = Value(store, u"LastSrcCode"_s).toString();
    options.lastDestinationCode = Value(store, u"LastDstCode"_s).toString();

    options.srcDir = Remembered<QString>(store, u"SrcDir"_s);
    options.srcType = Remembered<int>(store, u"SrcType"_s);
    options.dstDir = Remembered<QString>(store, u"DstDir"_s);
    options.dstType = Remembered<int>(store, u"DstType"_s);

    options.website = Value(store, WebLinksKeyName, WebsiteValue).toString();
    options.remoteContent = Value(store, DocumentsKeyName, RemoteContentValue).toBool();
    options.historyKeep = Value(store, HistoryKeyName, HistoryKeepValue).toBool();
    options.historyReuse = Value(store, HistoryKeyName, HistoryReuseValue).toBool();
    options.historyMaxEntries = Value(store, HistoryKeyName, HistoryMaxEntriesValue).toInt();
    if (options.historyMaxEntries < 1)
        options.historyMaxEntries = Def(HistoryKeyName, HistoryMaxEntriesValue).Default.toInt();

    // A stored address or time-out that cannot be used is not replaced by
    // the default behind the user's back: it is described for the caller to
    // refuse translating with.
    options.serviceAddressError.clear();
    options.serviceTimeoutError.clear();
    const TSettingDef &addressDef = Def(ServiceKeyName, ServiceAddressValue);
    const auto address = StoredValue(store, addressDef);
    QString error;
    // No stored address gives the default without an error, a usable one its normalised form, and
    // an unusable one the default together with serviceAddressError. SaveEngine depends on that
    // last case.
    const auto normal =
        address ? TServiceSettings::NormalizeAddress(address->toString(), &error) : std::nullopt;
    if (address && !normal)
        options.serviceAddressError = ServiceKeyName + u'\\' + ServiceAddressValue + u": "_s + error;
    options.service.Address = normal.value_or(addressDef.Default.toString());
    const TSettingDef &timeoutDef = Def(ServiceKeyName, ServiceTimeoutValue);
    const auto timeout = StoredValue(store, timeoutDef);
    const bool timeoutValid =
        timeout && timeout->toInt() >= 1 && timeout->toInt() <= TServiceSettings::MaxTimeoutMs;
    if (timeout && !timeoutValid)
        options.serviceTimeoutError = ServiceKeyName + u'\\' + ServiceTimeoutValue
            + u": invalid time-out \"%1\": expected milliseconds from 1 to %2"_s.arg(timeout->toInt())
                  .arg(TServiceSettings::MaxTimeoutMs);
    options.service.TimeoutMs = timeoutValid ? timeout->toInt() : timeoutDef.Default.toInt();
    LoadServiceCount(store, ServiceRetriesValue, 0, TServiceSettings::MaxRetries, options.service.Retries);
    LoadServiceCount(store, ServiceParallelValue, 1, TServiceSettings::MaxParallel, options.service.Parallel);

    options.serviceEngineError.clear();
    const QString engine = Value(store, ServiceKeyName, ServiceEngineValue).toString();
    // After an unknown name Web only fills the field; the error set with it makes
    // ServiceWithEnvironment return a refusal.
    if (const auto kind = ParseEngineName(engine)) {
        options.service.Engine = *kind;
    } else {
        options.service.Engine = TEngineKind::Web;
        options.serviceEngineError = ServiceKeyName + u'\\' + ServiceEngineValue
            + u": unknown engine \"%1\": expected web, apertium, apy or libretranslate"_s.arg(engine);
    }
    options.service.ApiKey = Value(store, ServiceKeyName, ServiceApiKeyValue).toString();
    options.service.OfflineFallback = Value(store, ServiceKeyName, ServiceFallbackValue).toBool();
    options.service.MarkUnknown = Value(store, ServiceKeyName, ServiceMarkUnknownValue).toBool();
}

// Makes the form TypedValue accepts: exactly four bytes, lowest first, so 1 becomes 01 00 00 00.
// Flags are passed in as bool and arrive as 0 or 1.
TRegValue Number(const QString &name, qint32 number)
{
    QByteArray data(4, '\0');
    qToLittleEndian<qint32>(number, data.data());
    return {name, REG_DWORD, data};
}

TRegValue Text(const QString &name, const QString &text)
{
    return {name, REG_SZ, RegistryTextData(text)};
}

} // namespace

TOptions::TOptions()
{
    ReadInto(*this, TRegistryFile());
}

bool TOptions::Load(TLoadMode mode, QString *error)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    TRegistry::RemoveStaleFiles(HKEY_CURRENT_USER);
    QStringList badLines;
    TRegistryFile store = reg.ReadRoot(&badLines);
    // A store that cannot be written may still be read, so the refusal is kept for later and fails
    // the load only when the key has to be created.
    const QString refusal = TRegistry::WriteRefusal(HKEY_CURRENT_USER);
    saveRefusal = refusal;
    if (mode == TLoadMode::CreateKey && !store.KeyExists(SettingsKeyPath)) {
        QString reason = refusal;
        // An existing refusal skips the write and is itself the reason. Otherwise writing an empty
        // list of values is what creates the key.
        if (!refusal.isEmpty() || !reg.WriteValues(SettingsKeyPath, {}, &reason)) {
            if (error)
                *error = u"Failed to open the key '%1': %2"_s.arg(SettingsKeyPath, reason);
            return false;
        }
        store.CreateKey(SettingsKeyPath);
    }
    ReadInto(*this, store);
    unreadLines = int(badLines.size());
    FKept.clear();
    for (const QString &name : std::as_const(ignoredValues))
        FKept.insert(name.toCaseFolded());
    // Cleared before the copy below, or the new baseline would hold the previous one, and that one
    // its own predecessor. FWindowSaved goes too, because the store may have changed since that
    // save.
    FLoaded.reset();
    FWindowSaved.reset();
    FLoaded = std::make_shared<TOptions>(*this);
    return true;
}

QString TOptions::ServiceWithEnvironment(TServiceSettings &settings) const
{
    settings = service;
    QString refusal;
    // An error in the stored address or time-out counts only while its variable is not set. The
    // first one found is kept, in the order address, time-out, engine.
    if (!qEnvironmentVariableIsSet("QUILLORY_SERVICE"))
        refusal = serviceAddressError;
    if (refusal.isEmpty() && !qEnvironmentVariableIsSet("QUILLORY_TIMEOUT_MS"))
        refusal = serviceTimeoutError;
    if (refusal.isEmpty())
        refusal = serviceEngineError;
    QString error;
    // A fault in the environment outranks those found in the stored values. The settings are
    // assigned either way, so the caller must test the returned text, which is empty when there is
    // no objection.
    if (!settings.ApplyEnvironment(&error))
        refusal = error;
    return refusal;
}

QStringList TOptions::TakeDamagedCopies()
{
    return TRegistry::TakeDamagedCopies();
}

bool TOptions::Write(QList<TRegValue> values, QString *error, const QString &key) const
{
    return Write(QList<TRegKeyData> {{key, std::move(values)}}, error);
}

// Paths come in relative to the settings key, an empty one meaning the key itself. The lists are
// taken by value because they are filtered and their paths completed here, while SaveWindowState
// still needs its own list unchanged.
bool TOptions::Write(QList<TRegKeyData> keys, QString *error) const
{
    // A value that could not be read is left as it is on disk until the
    // user sets it.
    QString first;
    for (TRegKeyData &key : keys) {
        key.Values.removeIf([this, &key](const TRegValue &v) {
            const QString name = key.Path.isEmpty() ? v.Name : key.Path + u'\\' + v.Name;
            // Case is folded so that HotKeyShow, as it is written, finds the entry made when it
            // was read as HotkeyShow.
            const QString folded = name.toCaseFolded();
            if (!FKept.contains(folded))
                return false;
            // True drops the value from the write. A name that Stored does not know gives an
            // invalid QVariant on both sides, compares equal and is dropped on each save, so a new
            // value written through here needs its line in Stored.
            if (FLoaded && Stored(*FLoaded, name) == Stored(*this, name))
                return true;
            FKept.remove(folded);
            return false;
        });
        if (first.isEmpty() && !key.Values.isEmpty())
            first = key.Values.first().Name;
        key.Path = key.Path.isEmpty() ? SettingsKeyPath : SettingsKeyPath + u'\\' + key.Path;
    }
    keys.removeIf([](const TRegKeyData &key) { return key.Values.isEmpty(); });
    // Nothing left to write is a success, and the store is not opened.
    if (keys.isEmpty())
        return true;
    QString reason;
    // A std::exception from the store becomes the same error text as a failed write, so callers
    // have one way of failing to handle.
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.WriteKeys(keys, &reason))
            return true;
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    if (error)
        *error = u"Failed to set data for '%1': %2"_s.arg(first, reason);
    return false;
}

// Gives the field behind a stored name, for comparing two TOptions. Names that do not pass through
// Write, such as the service's, have no line here and give an invalid QVariant.
QVariant TOptions::Stored(const TOptions &o, const QString &name)
{
    const QString n = name.toCaseFolded();
    const auto is = [&n](const char16_t *other) { return n == QStringView(other).toString().toCaseFolded(); };
    if (is(u"Watch"))
        return o.watch;
    if (is(u"CopyBack"))
        return o.autoCopy;
    if (is(u"TransCol"))
        return o.transCol;
    if (is(u"AsComment"))
        return o.asComment;
    if (is(u"Backup"))
        return o.backup;
    if (is(u"Skin"))
        return o.skin;
    if (is(u"MinClose"))
        return o.minClose;
    if (is(u"HtmlToText"))
        return o.htmlToText;
    if (is(u"HotKeyShow"))
        return o.hotkeyShow;
    if (is(u"HotkeyTrans"))
        return o.hotkeyTrans;
    if (is(u"HotkeyOcr"))
        return o.hotkeyOcr;
    if (is(u"HotkeySel"))
        return o.hotkeySel;
    if (is(u"HotkeyReplace"))
        return o.hotkeyReplace;
    if (is(u"LastSrc"))
        return o.lastSource;
    if (is(u"LastDst"))
        return o.lastDestination;
    if (is(u"LastSrcCode"))
        return o.lastSourceCode;
    if (is(u"LastDstCode"))
        return o.lastDestinationCode;
    // An empty optional gives an invalid QVariant, which differs from a real value, so choosing a
    // folder for the first time counts as a change.
    if (is(u"SrcDir"))
        return o.srcDir ? QVariant(*o.srcDir) : QVariant();
    if (is(u"SrcType"))
        return o.srcType ? QVariant(*o.srcType) : QVariant();
    if (is(u"DstDir"))
        return o.dstDir ? QVariant(*o.dstDir) : QVariant();
    if (is(u"DstType"))
        return o.dstType ? QVariant(*o.dstType) : QVariant();
    const auto bound = [&o](int part) {
        if (!o.windowBounds)
            return QVariant();
        const int parts[] = {
            o.windowBounds->x(), o.windowBounds->y(), o.windowBounds->width(), o.windowBounds->height()};
        return QVariant(parts[part]);
    };
    if (is(u"Window\\Left"))
        return bound(0);
    if (is(u"Window\\Top"))
        return bound(1);
    if (is(u"Window\\Width"))
        return bound(2);
    if (is(u"Window\\Height"))
        return bound(3);
    if (is(u"Window\\Maximized"))
        return o.windowMaximized;
    if (is(u"History\\Keep"))
        return o.historyKeep;
    if (is(u"History\\Reuse"))
        return o.historyReuse;
    return {};
}

bool TOptions::SaveWindowState(QString *error) const
{
    QList<TRegValue> values = {
        Number(u"Watch"_s, watch),
        Number(u"CopyBack"_s, autoCopy),
        Number(u"TransCol"_s, transCol),
        Number(u"AsComment"_s, asComment),
        Number(u"Backup"_s, backup),
    };
    // A scheme out of range is left out, and the number on disk stays.
    if (skin >= 0 && skin < SchemeCount)
        values.append(Number(u"Skin"_s, skin));
    QList<TRegKeyData> keys {{QString(), values}};
    // The maximised flag travels with the bounds: without them neither is written.
    if (windowBounds)
        keys.append(TRegKeyData {WindowKeyName,
            {Number(u"Left"_s, windowBounds->x()), Number(u"Top"_s, windowBounds->y()),
                Number(u"Width"_s, windowBounds->width()), Number(u"Height"_s, windowBounds->height()),
                Number(u"Maximized"_s, windowMaximized)}});
    // The quit saves twice, at Quit and when the window goes: the second
    // finds nothing new and does not read the store again.
    if (FWindowSaved && *FWindowSaved == keys)
        return true;
    if (!Write(keys, error))
        return false;
    // Set only after success, so that the next call tries a failed save again.
    FWindowSaved = keys;
    return true;
}

bool TOptions::SaveOptionsPage(QString *error) const
{
    return Write({Number(u"MinClose"_s, minClose), Number(u"HtmlToText"_s, htmlToText),
                     Text(HotKeyShowName, hotkeyShow), Text(u"HotkeyTrans"_s, hotkeyTrans),
                     Text(u"HotkeyOcr"_s, hotkeyOcr), Text(u"HotkeySel"_s, hotkeySel),
                     Text(u"HotkeyReplace"_s, hotkeyReplace)},
        error);
}

bool TOptions::SaveHistory(QString *error) const
{
    return Write({Number(HistoryKeepValue, historyKeep), Number(HistoryReuseValue, historyReuse)}, error,
        HistoryKeyName);
}

// Goes straight to the registry, past the FKept filter: the engine, its key and the fallback flag
// are written even where the stored value had a foreign type.
bool TOptions::SaveEngine(QString *error) const
{
    QList<TRegValue> values {Text(ServiceEngineValue, EngineName(service.Engine)),
        Text(ServiceApiKeyValue, service.ApiKey), Number(ServiceFallbackValue, service.OfflineFallback)};
    // After an unusable stored address service.Address holds the default; writing that would
    // replace the text the user entered.
    if (serviceAddressError.isEmpty())
        values.append(Text(ServiceAddressValue, service.Address));
    QString reason;
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.WriteValues(SettingsKeyPath + u'\\' + ServiceKeyName, values, &reason))
            return true;
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    if (error)
        *error = u"Failed to set data for '%1': %2"_s.arg(ServiceEngineValue, reason);
    return false;
}

bool TOptions::SaveLastLanguages(QString *error) const
{
    return Write({Number(u"LastSrc"_s, lastSource), Number(u"LastDst"_s, lastDestination),
                     Text(u"LastSrcCode"_s, lastSourceCode), Text(u"LastDstCode"_s, lastDestinationCode)},
        error);
}

void TOptions::StoreLastLanguages(
    int source, const QString &sourceCode, int destination, const QString &destinationCode)
{
    // The fields are set before saving, so the choice holds for this run even when the write
    // fails.
    lastSource = source;
    lastDestination = destination;
    lastSourceCode = sourceCode;
    lastDestinationCode = destinationCode;
    QString error;
    // Where Load already found that the store refuses writing, a failure is expected and is not
    // reported at each change of language.
    if (!SaveLastLanguages(&error) && saveRefusal.isEmpty())
        ReportError(error);
}

bool TOptions::SaveSourceDialog(QString *error) const
{
    QList<TRegValue> values;
    // An empty optional is left out, so what is stored stays. With both empty, Write gets no
    // values and returns true at once.
    if (srcDir)
        values.append(Text(u"SrcDir"_s, *srcDir));
    if (srcType)
        values.append(Number(u"SrcType"_s, *srcType));
    return Write(values, error);
}

bool TOptions::SaveDestinationDialog(QString *error) const
{
    QList<TRegValue> values;
    if (dstDir)
        values.append(Text(u"DstDir"_s, *dstDir));
    // The type is independent of the folder: either is written without the other.
    if (dstType)
        values.append(Number(u"DstType"_s, *dstType));
    return Write(values, error);
}
