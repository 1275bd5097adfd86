#include "options/Options.h"

#include "Version.h"
#include "options/Registry.h"
#include "options/Settings.h"

using namespace Qt::StringLiterals;

namespace {

template<typename F> bool Write(QString *error, F &&f)
{
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey(SettingsKeyPath, true))
            f(reg);
        return true;
    } catch (const ERegistryException &e) {
        if (error)
            *error = e.Message();
        return false;
    }
}

} // namespace

void TOptions::Load()
{
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey(SettingsKeyPath, true)) {
            watch = ReadBoolSetting(reg, u"Watch"_s);
            autoCopy = ReadBoolSetting(reg, u"CopyBack"_s);
            transCol = ReadBoolSetting(reg, u"TransCol"_s);
            asComment = ReadBoolSetting(reg, u"AsComment"_s);
            backup = ReadBoolSetting(reg, u"Backup"_s);
            skin = ReadIntegerSetting(reg, u"Skin"_s);
            if (skin < 0 || skin > 3)
                skin = 0;
            lastSource = ReadIntegerSetting(reg, u"LastSrc"_s);
            lastDestination = ReadIntegerSetting(reg, u"LastDst"_s);
            if (SettingExists(reg, u"SrcDir"_s))
                srcDir = reg.ReadString(u"SrcDir"_s);
            if (SettingExists(reg, u"SrcType"_s))
                srcType = reg.ReadInteger(u"SrcType"_s);
            if (SettingExists(reg, u"DstDir"_s))
                dstDir = reg.ReadString(u"DstDir"_s);
            if (SettingExists(reg, u"DstType"_s))
                dstType = reg.ReadInteger(u"DstType"_s);
        }
        website = QStringLiteral(QUILLORY_HOMEPAGE);
        if (reg.OpenKey(u"\\"_s + SettingsKeyPath + u"\\Links"_s, false)
            && reg.GetDataType(u"Website"_s) == REG_SZ)
            website = reg.ReadString(u"Website"_s);
    } catch (const ERegistryException &) { }
    LoadOptionsPage();
    LoadServiceSettings(service);
}

void TOptions::LoadOptionsPage()
{
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey(SettingsKeyPath, true)) {
            minClose = ReadBoolSetting(reg, u"MinClose"_s);
            hotkeyShow =
                SettingExists(reg, HotkeyShowPresenceName) ? reg.ReadString(HotKeyShowName) : u"None"_s;
            hotkeyTrans = ReadTextSetting(reg, u"HotkeyTrans"_s);
            htmlToText = ReadBoolSetting(reg, u"HtmlToText"_s);
        }
    } catch (const ERegistryException &) { }
}

bool TOptions::SaveWindowState(QString *error) const
{
    return Write(error, [this](TRegistry &reg) {
        reg.WriteBool(u"Watch"_s, watch);
        reg.WriteBool(u"CopyBack"_s, autoCopy);
        reg.WriteBool(u"TransCol"_s, transCol);
        reg.WriteBool(u"AsComment"_s, asComment);
        reg.WriteBool(u"Backup"_s, backup);
        reg.WriteInteger(u"Skin"_s, skin);
    });
}

bool TOptions::SaveOptionsPage(QString *error) const
{
    return Write(error, [this](TRegistry &reg) {
        reg.WriteBool(u"MinClose"_s, minClose);
        reg.WriteBool(u"HtmlToText"_s, htmlToText);
        reg.WriteString(HotKeyShowName, hotkeyShow);
        reg.WriteString(u"HotkeyTrans"_s, hotkeyTrans);
    });
}

bool TOptions::SaveLastLanguages(QString *error) const
{
    return Write(error, [this](TRegistry &reg) {
        reg.WriteInteger(u"LastSrc"_s, lastSource);
        reg.WriteInteger(u"LastDst"_s, lastDestination);
    });
}

bool TOptions::SaveSourceDialog(QString *error) const
{
    return Write(error, [this](TRegistry &reg) {
        reg.WriteString(u"SrcDir"_s, srcDir);
        reg.WriteInteger(u"SrcType"_s, srcType);
    });
}

bool TOptions::SaveDestinationDialog(QString *error) const
{
    return Write(error, [this](TRegistry &reg) {
        reg.WriteString(u"DstDir"_s, dstDir);
        reg.WriteInteger(u"DstType"_s, dstType);
    });
}
