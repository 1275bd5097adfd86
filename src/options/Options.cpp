#include "options/Options.h"

#include "options/Registry.h"
#include "options/Settings.h"

#include <QtEndian>

#include <exception>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const TSettingDef &Def(const QString &key, const QString &name)
{
    const TSettingDef *def = FindSetting(key, name);
    Q_ASSERT(def);
    return *def;
}

// A value of the store as the table types it; nothing when it is absent or
// stored with another type. The subkeys' texts have only ever been read as
// plain REG_SZ.
std::optional<QVariant> StoredValue(const TRegistryFile &store, const TSettingDef &def)
{
    const QString path = def.Key.isEmpty() ? SettingsKeyPath : SettingsKeyPath + u'\\' + def.Key;
    const TRegKeyData *key = store.FindKey(path);
    const TRegValue *value = key ? key->FindValue(def.Name) : nullptr;
    if (!value)
        return std::nullopt;
    switch (def.Type) {
    case TSettingType::Boolean:
    case TSettingType::Integer: {
        if (value->Type != REG_DWORD || value->Data.size() != 4)
            return std::nullopt;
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

QVariant Value(const TRegistryFile &store, const QString &key, const QString &name)
{
    const TSettingDef &def = Def(key, name);
    return StoredValue(store, def).value_or(def.Default);
}

QVariant Value(const TRegistryFile &store, const QString &name)
{
    return Value(store, QString(), name);
}

// The dialog memory has no default of its own.
template<typename T> std::optional<T> Remembered(const TRegistryFile &store, const QString &name)
{
    const QVariant value = Value(store, name);
    if (!value.isValid())
        return std::nullopt;
    return value.value<T>();
}

// A stored count of the service's, when it is in range; the default otherwise.
void LoadServiceCount(const TRegistryFile &store, const QString &name, int low, int high, int &count)
{
    const TSettingDef &def = Def(ServiceKeyName, name);
    const auto stored = StoredValue(store, def);
    const bool valid = stored && stored->toInt() >= low && stored->toInt() <= high;
    count = valid ? stored->toInt() : def.Default.toInt();
}

void ReadInto(TOptions &options, const TRegistryFile &store)
{
    options.watch = Value(store, u"Watch"_s).toBool();
    options.autoCopy = Value(store, u"CopyBack"_s).toBool();
    options.transCol = Value(store, u"TransCol"_s).toBool();
    options.asComment = Value(store, u"AsComment"_s).toBool();
    options.backup = Value(store, u"Backup"_s).toBool();
    options.skin = Value(store, u"Skin"_s).toInt();
    if (options.skin < 0 || options.skin >= TOptions::SchemeCount)
        options.skin = Def(QString(), u"Skin"_s).Default.toInt();

    options.minClose = Value(store, u"MinClose"_s).toBool();
    options.htmlToText = Value(store, u"HtmlToText"_s).toBool();
    // Written as HotKeyShow and looked for as HotkeyShow: the same value.
    options.hotkeyShow = Value(store, HotkeyShowPresenceName).toString();
    options.hotkeyTrans = Value(store, u"HotkeyTrans"_s).toString();

    options.lastSource = Value(store, u"LastSrc"_s).toInt();
    options.lastDestination = Value(store, u"LastDst"_s).toInt();
    options.lastDestinationStored = StoredValue(store, Def(QString(), u"LastDst"_s)).has_value();

    options.srcDir = Remembered<QString>(store, u"SrcDir"_s);
    options.srcType = Remembered<int>(store, u"SrcType"_s);
    options.dstDir = Remembered<QString>(store, u"DstDir"_s);
    options.dstType = Remembered<int>(store, u"DstType"_s);

    options.website = Value(store, WebLinksKeyName, WebsiteValue).toString();

    // A stored address or time-out that is not valid is passed over.
    const TSettingDef &addressDef = Def(ServiceKeyName, ServiceAddressValue);
    const auto address = StoredValue(store, addressDef);
    const auto normal = address ? TServiceSettings::NormalizeAddress(address->toString()) : std::nullopt;
    options.service.Address = normal.value_or(addressDef.Default.toString());
    const TSettingDef &timeoutDef = Def(ServiceKeyName, ServiceTimeoutValue);
    const auto timeout = StoredValue(store, timeoutDef);
    const bool timeoutValid =
        timeout && timeout->toInt() >= 1 && timeout->toInt() <= TServiceSettings::MaxTimeoutMs;
    options.service.TimeoutMs = timeoutValid ? timeout->toInt() : timeoutDef.Default.toInt();
    LoadServiceCount(store, ServiceRetriesValue, 0, TServiceSettings::MaxRetries, options.service.Retries);
    LoadServiceCount(store, ServiceParallelValue, 1, TServiceSettings::MaxParallel, options.service.Parallel);
}

// Writes one group into the settings key, creating it when needed, value by
// value as the program always has, so the file comes out the same.
bool WriteGroup(QString *error, const std::function<void(TRegistry &)> &write)
{
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (!reg.OpenKey(SettingsKeyPath, true)) {
            if (error)
                *error = u"Failed to open the key '%1'"_s.arg(SettingsKeyPath);
            return false;
        }
        write(reg);
        return true;
    } catch (const ERegistryException &e) {
        if (error)
            *error = e.Message();
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
    }
    return false;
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
    TRegistryFile store = reg.ReadRoot();
    if (mode == TLoadMode::CreateKey && !store.KeyExists(SettingsKeyPath)) {
        if (!reg.OpenKey(SettingsKeyPath, true)) {
            if (error)
                *error = u"Failed to open the key '%1'"_s.arg(SettingsKeyPath);
            return false;
        }
        store = reg.ReadRoot();
    }
    ReadInto(*this, store);
    return true;
}

bool TOptions::SaveWindowState(QString *error) const
{
    return WriteGroup(error, [this](TRegistry &reg) {
        reg.WriteBool(u"Watch"_s, watch);
        reg.WriteBool(u"CopyBack"_s, autoCopy);
        reg.WriteBool(u"TransCol"_s, transCol);
        reg.WriteBool(u"AsComment"_s, asComment);
        reg.WriteBool(u"Backup"_s, backup);
        if (skin >= 0 && skin < SchemeCount)
            reg.WriteInteger(u"Skin"_s, skin);
    });
}

bool TOptions::SaveOptionsPage(QString *error) const
{
    return WriteGroup(error, [this](TRegistry &reg) {
        reg.WriteBool(u"MinClose"_s, minClose);
        reg.WriteBool(u"HtmlToText"_s, htmlToText);
        reg.WriteString(HotKeyShowName, hotkeyShow);
        reg.WriteString(u"HotkeyTrans"_s, hotkeyTrans);
    });
}

bool TOptions::SaveLastLanguages(QString *error) const
{
    return WriteGroup(error, [this](TRegistry &reg) {
        reg.WriteInteger(u"LastSrc"_s, lastSource);
        reg.WriteInteger(u"LastDst"_s, lastDestination);
    });
}

bool TOptions::SaveSourceDialog(QString *error) const
{
    return WriteGroup(error, [this](TRegistry &reg) {
        if (srcDir)
            reg.WriteString(u"SrcDir"_s, *srcDir);
        if (srcType)
            reg.WriteInteger(u"SrcType"_s, *srcType);
    });
}

bool TOptions::SaveDestinationDialog(QString *error) const
{
    return WriteGroup(error, [this](TRegistry &reg) {
        if (dstDir)
            reg.WriteString(u"DstDir"_s, *dstDir);
        if (dstType)
            reg.WriteInteger(u"DstType"_s, *dstType);
    });
}
