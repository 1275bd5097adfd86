/*
 * Holds the table of stored values and reads them back with a type check. The typed readers ask
 * SettingExists first, which looks the name up in the table and compares the stored type with the
 * table's; only on a match do they read the registry, otherwise they fall back to the table's
 * default. They need the settings key open in the TRegistry they are given. LoadServiceSettings
 * works apart from this: it opens the service subkey itself and overwrites just the fields whose
 * stored values pass its checks.
 */
#include "options/Settings.h"

#include "backend/ServiceSettings.h"
#include "options/Registry.h"

using namespace Qt::StringLiterals;

const QList<TSettingDef> &SettingsTable()
{
    using T = TSettingType;
    // Built once, at the first call. A row without a fourth field belongs to the settings key
    // itself. A row with QVariant() has no default, so when its value is absent the readers give 0
    // or an empty text; a caller that must tell the two apart asks SettingExists.
    static const QList<TSettingDef> table = {
        {u"Watch"_s, T::Boolean, false},
        {u"CopyBack"_s, T::Boolean, false},
        {u"TransCol"_s, T::Boolean, true},
        {u"AsComment"_s, T::Boolean, false},
        {u"Backup"_s, T::Boolean, false},
        {u"Skin"_s, T::Integer, 0},
        {u"MinClose"_s, T::Boolean, false},
        {HotKeyShowName, T::Text, u"None"_s},
        {u"HotkeyTrans"_s, T::Text, u"None"_s},
        {u"HotkeyOcr"_s, T::Text, u"None"_s},
        {u"HotkeySel"_s, T::Text, u"None"_s},
        {u"HotkeyReplace"_s, T::Text, u"None"_s},
        {u"PasteShiftClasses"_s, T::Text, DefaultPasteShiftClasses},
        {u"HtmlToText"_s, T::Boolean, true},
        {u"LastSrc"_s, T::Integer, 0},
        {u"LastDst"_s, T::Integer, 0},
        {u"LastSrcCode"_s, T::Text, QString()},
        {u"LastDstCode"_s, T::Text, QString()},
        {u"SrcDir"_s, T::Text, QVariant()},
        {u"SrcType"_s, T::Integer, QVariant()},
        {u"DstDir"_s, T::Text, QVariant()},
        {u"DstType"_s, T::Integer, QVariant()},
        {ServiceAddressValue, T::Text, TServiceSettings::DefaultAddress, ServiceKeyName},
        {ServiceTimeoutValue, T::Integer, TServiceSettings::DefaultTimeoutMs, ServiceKeyName},
        {ServiceRetriesValue, T::Integer, TServiceSettings::DefaultRetries, ServiceKeyName},
        {ServiceParallelValue, T::Integer, TServiceSettings::DefaultParallel, ServiceKeyName},
        {ServiceEngineValue, T::Text, u"web"_s, ServiceKeyName},
        {ServiceApiKeyValue, T::Text, QString(), ServiceKeyName},
        {ServiceFallbackValue, T::Boolean, true, ServiceKeyName},
        {ServiceMarkUnknownValue, T::Boolean, false, ServiceKeyName},
        {WebsiteValue, T::Text, QStringLiteral(QUILLORY_HOMEPAGE), WebLinksKeyName},
        {RemoteContentValue, T::Boolean, false, DocumentsKeyName},
        {u"Left"_s, T::Integer, QVariant(), WindowKeyName},
        {u"Top"_s, T::Integer, QVariant(), WindowKeyName},
        {u"Width"_s, T::Integer, QVariant(), WindowKeyName},
        {u"Height"_s, T::Integer, QVariant(), WindowKeyName},
        {u"Maximized"_s, T::Boolean, false, WindowKeyName},
        {HistoryKeepValue, T::Boolean, true, HistoryKeyName},
        {HistoryReuseValue, T::Boolean, true, HistoryKeyName},
        {HistoryMaxEntriesValue, T::Integer, 100000, HistoryKeyName},
    };
    return table;
}

const TSettingDef *FindSetting(const QString &name)
{
    // The empty key matches only rows without a subkey: "Skin" is found here, "Address" and "Left"
    // are not.
    return FindSetting(QString(), name);
}

const TSettingDef *FindSetting(const QString &key, const QString &name)
{
    // The pointer returned is into the static table, so it stays valid while the program runs.
    for (const TSettingDef &def : SettingsTable())
        if (def.Key.compare(key, Qt::CaseInsensitive) == 0
            && def.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &def;
    return nullptr;
}

bool SettingExists(const TRegistry &reg, const QString &name)
{
    const TSettingDef *def = FindSetting(name);
    const TRegDataType type = reg.GetDataType(name);
    // A name the table lacks has no type to check, so being there is enough.
    if (!def)
        return reg.ValueExists(name);
    if (def->Type == TSettingType::Text)
        return type == REG_SZ || type == REG_EXPAND_SZ;
    // A number of another size than four bytes counts as absent too.
    return type == REG_DWORD && reg.DataSize(name) == 4;
}

bool ReadBoolSetting(const TRegistry &reg, const QString &name)
{
    // A TransCol stored as the text "0" counts as absent and reads as its default, true.
    if (SettingExists(reg, name))
        return reg.ReadBool(name);
    const TSettingDef *def = FindSetting(name);
    return def && def->Default.toBool();
}

qint32 ReadIntegerSetting(const TRegistry &reg, const QString &name)
{
    if (SettingExists(reg, name))
        return reg.ReadInteger(name);
    const TSettingDef *def = FindSetting(name);
    return def ? def->Default.toInt() : 0;
}

QString ReadTextSetting(const TRegistry &reg, const QString &name)
{
    if (SettingExists(reg, name))
        return reg.ReadString(name);
    const TSettingDef *def = FindSetting(name);
    return def ? def->Default.toString() : QString();
}

void LoadServiceSettings(TServiceSettings &settings)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(SettingsKeyPath + u'\\' + ServiceKeyName, false))
        return;
    // Unlike SettingExists, this takes REG_SZ alone, not REG_EXPAND_SZ.
    if (reg.GetDataType(ServiceAddressValue) == REG_SZ)
        if (const auto address = TServiceSettings::NormalizeAddress(reg.ReadString(ServiceAddressValue)))
            settings.Address = *address;
    if (reg.GetDataType(ServiceTimeoutValue) == REG_DWORD && reg.DataSize(ServiceTimeoutValue) == 4) {
        // The value is read signed: a stored 0xFFFFFFFF arrives as -1 and fails the lower bound,
        // as 0 does.
        const qint32 ms = reg.ReadInteger(ServiceTimeoutValue);
        if (ms >= 1 && ms <= TServiceSettings::MaxTimeoutMs)
            settings.TimeoutMs = ms;
    }
}
