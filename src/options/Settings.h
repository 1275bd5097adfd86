#pragma once

#include "util/Product.h"

#include <QList>
#include <QString>
#include <QVariant>

class TRegistry;
struct TServiceSettings;

// Every setting that survives a restart is a value of one registry key of the
// current user; there is no other copy of them. This is the table of those
// values, with their types and the defaults that apply when a value is absent.

inline const QString SettingsKeyPath = QStringLiteral("Software\\Quillory\\quillory");

// The translation service's address and time-out, and the program's web
// site, live in subkeys, so the settings key itself holds only the values
// the window stores.
inline const QString ServiceKeyName = QStringLiteral("Service");
inline const QString ServiceAddressValue = QStringLiteral("Address");
inline const QString ServiceTimeoutValue = QStringLiteral("TimeoutMs");
inline const QString ServiceRetriesValue = QStringLiteral("Retries");
inline const QString ServiceParallelValue = QStringLiteral("Parallel");
inline const QString ServiceEngineValue = QStringLiteral("Engine");
inline const QString ServiceApiKeyValue = QStringLiteral("ApiKey");
inline const QString ServiceFallbackValue = QStringLiteral("OfflineFallback");
inline const QString ServiceMarkUnknownValue = QStringLiteral("MarkUnknown");
inline const QString WebLinksKeyName = QStringLiteral("Links");
inline const QString WebsiteValue = QStringLiteral("Website");
// The document view's settings, in a subkey of their own.
inline const QString DocumentsKeyName = QStringLiteral("Documents");
inline const QString RemoteContentValue = QStringLiteral("RemoteContent");

// The history of translations and the translation memory: whether they are
// kept and reused, and how many entries at most.
inline const QString HistoryKeyName = QStringLiteral("History");
inline const QString HistoryKeepValue = QStringLiteral("Keep");
inline const QString HistoryReuseValue = QStringLiteral("Reuse");
inline const QString HistoryMaxEntriesValue = QStringLiteral("MaxEntries");

// Where the main window was last: its normal bounds and whether it was
// maximised.
inline const QString WindowKeyName = QStringLiteral("Window");

enum class TSettingType
{
    Boolean,
    Integer,
    Text,
};

struct TSettingDef
{
    QString Name; // as the program writes it
    TSettingType Type;
    QVariant Default; // invalid: no default of our own (the file dialog's)
    QString Key; // the subkey of the settings key it lives in; empty for the key itself
};

const QList<TSettingDef> &SettingsTable();
// A value of the settings key itself, or of one of its subkeys.
const TSettingDef *FindSetting(const QString &name);
const TSettingDef *FindSetting(const QString &key, const QString &name);

// The show/hide hotkey is written HotKeyShow and looked for as HotkeyShow;
// names compare without case, so both find the same value.
inline const QString HotKeyShowName = QStringLiteral("HotKeyShow");
inline const QString HotkeyShowPresenceName = QStringLiteral("HotkeyShow");
// The terminals' window classes, which paste with Ctrl+Shift+V.
inline const QString DefaultPasteShiftClasses = QStringLiteral(
    "XTerm,UXTerm,URxvt,Gnome-terminal,gnome-terminal-server,konsole,xfce4-terminal,Terminator,kitty,"
    "Alacritty,Tilix,Lxterminal,Mate-terminal,qterminal,st-256color,terminology,foot,org.wezfurlong.wezterm,"
    "Sakura,Guake,yakuake,Tilda,Roxterm,Cool-retro-term");

// Reads a setting of the open settings key, or the table's default when it
// is absent. A value of another type than the table's counts as absent.
bool ReadBoolSetting(const TRegistry &reg, const QString &name);
qint32 ReadIntegerSetting(const TRegistry &reg, const QString &name);
QString ReadTextSetting(const TRegistry &reg, const QString &name);
// Whether the value is there with the table's type.
bool SettingExists(const TRegistry &reg, const QString &name);

// The service address and time-out stored under the settings key, over the
// defaults; values that are not valid are passed over.
void LoadServiceSettings(TServiceSettings &settings);
