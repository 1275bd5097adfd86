/*
 * Installs the extension and the native messaging host in Chromium and Firefox, and takes them
 * away again. SetUpBrowsers finds the packages beside the program, then writes for each installed
 * browser a host manifest and what makes it load the extension: an external-extension entry for
 * Chromium, a copy of the package in each Firefox profile. TBrowserPlaces works out the folders,
 * and CrxExtensionId reads from the Chromium package the ID that both the manifest and the entry
 * need. Failures are gathered as texts, so trouble with one browser does not stop the other.
 */
#include "browser/BrowserFiles.h"

#include "platform/ConfigFolder.h"
#include "util/AtomicFile.h"
#include "util/Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

const QString CrxName = u"quillory.crx"_s;
const QString XpiName = u"quillory.xpi"_s;
const auto FileMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

bool OnPath(const QStringList &names)
{
    for (const QString &name : names)
        if (!QStandardPaths::findExecutable(name).isEmpty())
            return true;
    return false;
}

// A file that cannot be opened gives the same empty result as an empty file; callers that must
// tell them apart check for the file themselves.
QByteArray ReadFile(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the file unless it holds the data already; its folder is made.
bool PutFile(const QString &fileName, const QByteArray &data, QStringList &errors)
{
    // The isFile test matters for empty data: a missing file also reads as empty and would
    // otherwise pass as already written.
    if (QFileInfo(fileName).isFile() && ReadFile(fileName) == data)
        return true;
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) {
        errors.append(u"%1: cannot make the folder"_s.arg(QFileInfo(fileName).absolutePath()));
        return false;
    }
    QString error;
    if (!WriteFileAtomically(fileName, data, FileMode, &error)) {
        errors.append(error);
        return false;
    }
    return true;
}

// The two browsers share this form but for the key that says who may start the host:
// allowed_origins with an extension address for Chromium, allowed_extensions with an extension ID
// for Firefox.
QByteArray HostManifest(const QString &hostProgram, const QString &allowKey, const QString &allowed)
{
    const QJsonObject manifest {{u"name"_s, BrowserHostName},
        {u"description"_s, u"Quillory desktop translator"_s}, {u"path"_s, hostProgram},
        {u"type"_s, u"stdio"_s}, {allowKey, QJsonArray {allowed}}};
    return QJsonDocument(manifest).toJson();
}

// A protocol buffer field read from data at pos: its number, and the bytes
// of a length-delimited one. False at the end or on a malformed field.
bool ReadVarint(const QByteArray &data, qsizetype &pos, quint64 &value)
{
    value = 0;
    // Each byte brings seven bits, lowest first, and a set top bit means that another follows: AC
    // 02 gives 0x2C + (2 << 7) = 300. The shift limit ends an overlong number after ten bytes.
    for (int shift = 0; pos < data.size() && shift < 64; shift += 7) {
        const quint8 byte = quint8(data[pos++]);
        value |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

bool ReadField(const QByteArray &data, qsizetype &pos, quint64 &number, QByteArray &bytes)
{
    quint64 tag = 0;
    if (!ReadVarint(data, pos, tag))
        return false;
    // The tag holds the field number above three bits of type: 0x0A is field 1 of type 2, a length
    // followed by that many bytes.
    number = tag >> 3;
    quint64 value = 0;
    switch (tag & 7) {
    case 0:
        // A plain number is read only to move pos past it; its value is dropped.
        return ReadVarint(data, pos, value);
    case 2:
        // The length is checked against what is left before it is used, so pos cannot run past the
        // end, and a huge length is refused before the narrowing to qsizetype.
        if (!ReadVarint(data, pos, value) || value > quint64(data.size() - pos))
            return false;
        bytes = data.mid(pos, qsizetype(value));
        pos += qsizetype(value);
        return true;
    // Other types are not read; the walk through the message ends there.
    default:
        return false;
    }
}

// Returns the first field with the wanted number, and empty bytes when the message ends or turns
// malformed before it.
QByteArray FieldBytes(const QByteArray &message, quint64 wanted)
{
    qsizetype pos = 0;
    quint64 number = 0;
    QByteArray bytes;
    while (pos < message.size() && ReadField(message, pos, number, bytes))
        if (number == wanted)
            return bytes;
    return QByteArray();
}

// The entries of Chromium's external-extension folder that name a package
// of ours: ours by ID, or by the package's file name.
QStringList ChromiumEntriesOfOurs(const TBrowserPlaces &places, const QString &id)
{
    QStringList entries;
    const QDir folder(places.ChromiumExternalFolder());
    for (const QFileInfo &info : folder.entryInfoList({u"*.json"_s}, QDir::Files)) {
        const QJsonObject entry = QJsonDocument::fromJson(ReadFile(info.filePath())).object();
        const QString crx = entry.value(u"external_crx"_s).toString();
        // With an empty ID only the package's file name decides. This finds entries made under an
        // earlier ID, and works when the package itself is gone.
        if ((!id.isEmpty() && info.completeBaseName() == id) || QFileInfo(crx).fileName() == CrxName)
            entries.append(info.filePath());
    }
    return entries;
}

} // namespace

TBrowserPlaces TBrowserPlaces::ForUser()
{
    return {QDir::homePath(), ConfigFolder()};
}

QString TBrowserPlaces::ChromiumFolder() const
{
    return configFolder + u"/chromium"_s;
}

QString TBrowserPlaces::ChromiumHostManifest() const
{
    return ChromiumFolder() + u"/NativeMessagingHosts/"_s + BrowserHostName + u".json"_s;
}

QString TBrowserPlaces::ChromiumExternalFolder() const
{
    return ChromiumFolder() + u"/External Extensions"_s;
}

QString TBrowserPlaces::FirefoxFolder() const
{
    return home + u"/.mozilla/firefox"_s;
}

QString TBrowserPlaces::FirefoxHostManifest() const
{
    return home + u"/.mozilla/native-messaging-hosts/"_s + BrowserHostName + u".json"_s;
}

QStringList TBrowserPlaces::FirefoxProfiles() const
{
    const QString ini = FirefoxFolder() + u"/profiles.ini"_s;
    QStringList profiles;
    if (!QFileInfo::exists(ini))
        return profiles;
    QSettings settings(ini, QSettings::IniFormat);
    for (const QString &group : settings.childGroups()) {
        // Other groups of profiles.ini do not describe a profile and are passed over.
        if (!group.startsWith(u"Profile"_s))
            continue;
        settings.beginGroup(group);
        const QString path = settings.value(u"Path"_s).toString();
        // A profile without IsRelative is taken as relative to the Firefox folder:
        // Path=abc.default becomes .mozilla/firefox/abc.default under home.
        const bool relative = settings.value(u"IsRelative"_s, 1).toInt() != 0;
        settings.endGroup();
        if (path.isEmpty())
            continue;
        // The path is cleaned before the comparison, so two spellings of one folder count once.
        // Profiles whose folder no longer exists are left out, or PutFile would make the folder
        // anew.
        const QString folder = QDir::cleanPath(relative ? FirefoxFolder() + u'/' + path : path);
        if (QFileInfo(folder).isDir() && !profiles.contains(folder))
            profiles.append(folder);
    }
    return profiles;
}

// Either sign is enough: a program on the PATH, or a settings folder, which also covers a browser
// started from elsewhere.
bool TBrowserPlaces::ChromiumInstalled() const
{
    return OnPath({u"chromium"_s, u"chromium-browser"_s}) || QFileInfo(ChromiumFolder()).isDir();
}

bool TBrowserPlaces::FirefoxInstalled() const
{
    return OnPath({u"firefox"_s, u"firefox-esr"_s}) || QFileInfo(FirefoxFolder()).isDir();
}

QString CrxExtensionId(const QString &crxFile)
{
    const QByteArray data = ReadFile(crxFile);
    // The first twelve bytes are the mark "Cr24", the version and the header's size, the numbers
    // in little-endian order; only version 3 is read.
    if (data.size() < 12 || !data.startsWith("Cr24") || qFromLittleEndian<quint32>(data.constData() + 4) != 3)
        return QString();
    const quint32 headerSize = qFromLittleEndian<quint32>(data.constData() + 8);
    // Compared with the bytes that really follow, so that a cut-off package is refused.
    if (headerSize > quint32(data.size() - 12))
        return QString();
    const QByteArray header = data.mid(12, headerSize);
    // The ID bytes lie one message inside another: field 1 within field 10000 of the header. A
    // missing field gives empty bytes, which the size check below turns away.
    const QByteArray id = FieldBytes(FieldBytes(header, 10000), 1);
    if (id.size() != 16)
        return QString();
    QString text;
    for (const char c : id) {
        // Each half byte becomes a letter from a to p, the high half first: 0x1F gives "bp".
        // Sixteen bytes make an ID of 32 letters.
        text += QChar(u'a' + ((quint8(c) >> 4) & 0xF));
        text += QChar(u'a' + (quint8(c) & 0xF));
    }
    return text;
}

TExtensionFiles FindExtensionFiles(const QString &programFolder)
{
    TExtensionFiles files;
    const QStringList candidates {
        programFolder + u"/browser"_s, programFolder + u"/../share/quillory/browser"_s};
    for (const QString &candidate : candidates) {
        const QDir folder(QDir::cleanPath(candidate));
        const QString crx = folder.filePath(CrxName);
        const QString xpi = folder.filePath(XpiName);
        // The first folder that holds either package is used alone, so the two packages are never
        // taken from different folders.
        if (!QFileInfo::exists(crx) && !QFileInfo::exists(xpi))
            continue;
        if (QFileInfo::exists(crx)) {
            files.crx = crx;
            // Empty when the package cannot be read as expected; SetUpBrowsers then treats it as
            // not found.
            files.chromiumId = CrxExtensionId(crx);
        }
        if (QFileInfo::exists(xpi))
            files.xpi = xpi;
        break;
    }
    return files;
}

TBrowserSetup SetUpBrowsers(const QString &programFolder, const TBrowserPlaces &places)
{
    TBrowserSetup setup;
    const TExtensionFiles files = FindExtensionFiles(programFolder);
    const QString host = QDir(programFolder).absoluteFilePath(BrowserHostProgram);
    // Checked before anything is written, as every manifest names this program and would be
    // useless without it.
    if (!QFileInfo(host).isExecutable()) {
        setup.errors.append(u"%1: not found"_s.arg(host));
        return setup;
    }
    if (places.ChromiumInstalled()) {
        if (files.crx.isEmpty() || files.chromiumId.isEmpty()) {
            setup.errors.append(u"The extension for Chromium was not found beside the program"_s);
        } else {
            // Entries of ours under another ID (a package signed anew) go first.
            for (const QString &entry : ChromiumEntriesOfOurs(places, QString()))
                if (QFileInfo(entry).completeBaseName() != files.chromiumId)
                    QFile::remove(entry);
            const QJsonObject entry {{u"external_crx"_s, QFileInfo(files.crx).absoluteFilePath()},
                {u"external_version"_s, QStringLiteral(QUILLORY_VERSION)}};
            // The entry is written only once the host manifest is in place, and chromium is true
            // only when both are. Files that already hold the right data count as written.
            setup.chromium = PutFile(places.ChromiumHostManifest(),
                                 HostManifest(host, u"allowed_origins"_s,
                                     u"chrome-extension://%1/"_s.arg(files.chromiumId)),
                                 setup.errors)
                && PutFile(places.ChromiumExternalFolder() + u'/' + files.chromiumId + u".json"_s,
                    QJsonDocument(entry).toJson(), setup.errors);
        }
    }
    if (places.FirefoxInstalled()) {
        if (files.xpi.isEmpty()) {
            setup.errors.append(u"The extension for Firefox was not found beside the program"_s);
        } else {
            // firefox speaks of the host manifest alone; the packages are counted by profile in
            // firefoxProfiles, including profiles that already had the same one.
            setup.firefox = PutFile(places.FirefoxHostManifest(),
                HostManifest(host, u"allowed_extensions"_s, FirefoxExtensionId), setup.errors);
            const QByteArray xpi = ReadFile(files.xpi);
            for (const QString &profile : places.FirefoxProfiles())
                if (PutFile(profile + u"/extensions/"_s + FirefoxExtensionId + u".xpi"_s, xpi, setup.errors))
                    ++setup.firefoxProfiles;
        }
    }
    return setup;
}

// Does not ask whether the browsers are installed, so files are also removed after a browser is
// gone. A file that is not there is no error, and one that cannot be removed does not keep the
// rest from being tried.
QStringList RemoveFromBrowsers(const QString &programFolder, const TBrowserPlaces &places)
{
    QStringList files {places.ChromiumHostManifest(), places.FirefoxHostManifest()};
    files += ChromiumEntriesOfOurs(places, FindExtensionFiles(programFolder).chromiumId);
    for (const QString &profile : places.FirefoxProfiles())
        files.append(profile + u"/extensions/"_s + FirefoxExtensionId + u".xpi"_s);
    QStringList errors;
    for (const QString &name : std::as_const(files)) {
        QFile file(name);
        if (file.exists() && !file.remove())
            errors.append(u"%1: cannot remove: %2"_s.arg(name, file.errorString()));
    }
    return errors;
}

// Only looks whether the files exist, not what they hold, and changes nothing. For Chromium the
// host manifest alone decides; the external-extension entry is not looked at.
TBrowserSetup BrowsersSetUp(const TBrowserPlaces &places)
{
    TBrowserSetup setup;
    setup.chromium = QFileInfo::exists(places.ChromiumHostManifest());
    setup.firefox = QFileInfo::exists(places.FirefoxHostManifest());
    for (const QString &profile : places.FirefoxProfiles())
        if (QFileInfo::exists(profile + u"/extensions/"_s + FirefoxExtensionId + u".xpi"_s))
            ++setup.firefoxProfiles;
    return setup;
}
