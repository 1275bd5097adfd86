#include "browser/BrowserEntries.h"

#include "options/Registry.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString FindMenuExtEntry(bool options)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(BrowserMenuKeyPath, false))
        return QString();
    QStringList names;
    reg.GetKeyNames(names);
    reg.CloseKey();
    const QString &marker = options ? IEMenuOptionMarker : IEMenuTransMarker;
    for (const QString &name : names) {
        if (!reg.OpenKey(BrowserMenuKeyPath + u'\\' + name, false))
            continue;
        const bool found = reg.ValueExists(marker);
        reg.CloseKey();
        if (found)
            return name;
    }
    return QString();
}

bool ToolbarKeyWritable()
{
    return TRegistry::WriteRefusal(HKEY_LOCAL_MACHINE).isEmpty();
}

bool ToolbarEntryExists()
{
    if (!ToolbarKeyWritable())
        return false;
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    return reg.OpenKey(BrowserToolbarKeyPath, false) && reg.ValueExists(IEBandGuid);
}

void WriteToolbarEntry()
{
    if (!ToolbarKeyWritable())
        return;
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    try {
        if (reg.OpenKey(BrowserToolbarKeyPath, true))
            reg.WriteBinaryData(IEBandGuid, QByteArray());
    } catch (const ERegistryException &) {
        // A key that cannot be written is passed over; the buttons show it.
    }
}

void DeleteToolbarEntry()
{
    if (!ToolbarKeyWritable())
        return;
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(BrowserToolbarKeyPath, true))
        reg.DeleteValue(IEBandGuid);
}

void DeleteMenuEntries()
{
    const QString options = FindMenuExtEntry(true);
    const QString trans = FindMenuExtEntry(false);
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(BrowserMenuKeyPath, false))
        return;
    if (!options.isEmpty())
        reg.DeleteKey(options);
    if (!trans.isEmpty())
        reg.DeleteKey(trans);
}

void WriteMenuEntries(const QString &optionCaption, const QString &transCaption, const QString &target)
{
    DeleteMenuEntries();
    const std::pair<const QString &, const QString &> entries[] = {
        {optionCaption, IEMenuOptionMarker}, {transCaption, IEMenuTransMarker}};
    for (const auto &[caption, marker] : entries) {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        try {
            if (!reg.OpenKey(BrowserMenuKeyPath + u'\\' + caption, true))
                continue;
            reg.WriteString(QString(), target);
            reg.WriteString(marker, QString());
        } catch (const ERegistryException &) {
            // Keys that cannot be written are passed over.
        }
    }
}

QJsonObject TBrowserState::ToJson() const
{
    QJsonObject object {{u"kind"_s, u"state"_s}, {u"button"_s, button}};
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
