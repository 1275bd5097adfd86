// crx-pack: the build's packer of the browser extension for Chromium.
//
//   crx-pack key FILE                 makes an RSA signing key when FILE is missing
//   crx-pack manifest KEY IN OUT ID   copies the manifest with the public key
//                                     added, and writes the extension ID to ID
//   crx-pack crx KEY ZIP OUT          signs the zipped extension into a CRX3 file
//
// The signing itself is done by the openssl command; this tool only lays out
// the package: "Cr24", version 3, the length of the header, the header (a
// protocol buffer with the key proof and the signed data, which names the
// ID), then the zip archive.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QtEndian>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void Fail(const QString &message)
{
    std::fprintf(stderr, "crx-pack: %s\n", qPrintable(message));
    std::exit(1);
}

QByteArray RunOpenssl(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess openssl;
    openssl.start(u"openssl"_s, arguments);
    if (!openssl.waitForStarted())
        Fail(u"openssl cannot be started"_s);
    openssl.write(input);
    openssl.closeWriteChannel();
    openssl.waitForFinished(-1);
    if (openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        Fail(u"openssl %1: %2"_s.arg(
            arguments.join(u' '), QString::fromLocal8Bit(openssl.readAllStandardError())));
    return openssl.readAllStandardOutput();
}

QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        Fail(u"%1: %2"_s.arg(fileName, file.errorString()));
    return file.readAll();
}

void WriteAll(const QString &fileName, const QByteArray &data)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        Fail(u"%1: %2"_s.arg(fileName, file.errorString()));
    file.write(data);
    if (!file.commit())
        Fail(u"%1: %2"_s.arg(fileName, file.errorString()));
}

QByteArray PublicKey(const QString &keyFile)
{
    return RunOpenssl({u"pkey"_s, u"-in"_s, keyFile, u"-pubout"_s, u"-outform"_s, u"DER"_s});
}

// The first 16 bytes of the key's SHA-256, as Chromium writes extension IDs:
// each half-byte a letter from a to p.
QByteArray IdBytes(const QByteArray &publicKey)
{
    return QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).left(16);
}

QByteArray IdText(const QByteArray &idBytes)
{
    QByteArray text;
    for (const char c : idBytes) {
        text += char('a' + ((quint8(c) >> 4) & 0xF));
        text += char('a' + (quint8(c) & 0xF));
    }
    return text;
}

QByteArray Varint(quint64 value)
{
    QByteArray out;
    while (value >= 0x80) {
        out += char((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += char(value);
    return out;
}

// A length-delimited field of a protocol buffer.
QByteArray Field(quint32 number, const QByteArray &bytes)
{
    return Varint((quint64(number) << 3) | 2) + Varint(quint64(bytes.size())) + bytes;
}

QByteArray Le32(quint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

void MakeKey(const QString &keyFile)
{
    if (QFileInfo::exists(keyFile))
        return;
    const QByteArray key =
        RunOpenssl({u"genpkey"_s, u"-algorithm"_s, u"RSA"_s, u"-pkeyopt"_s, u"rsa_keygen_bits:2048"_s});
    // Readable by its owner only, from before it holds the key.
    QFile file(keyFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(key) != key.size())
        Fail(u"%1: %2"_s.arg(keyFile, file.errorString()));
}

void WriteManifest(const QString &keyFile, const QString &in, const QString &out, const QString &idFile)
{
    const QByteArray publicKey = PublicKey(keyFile);
    QJsonParseError error;
    QJsonDocument manifest = QJsonDocument::fromJson(ReadAll(in), &error);
    if (!manifest.isObject())
        Fail(u"%1: %2"_s.arg(in, error.errorString()));
    QJsonObject object = manifest.object();
    // With its key, the unpacked extension has the same ID as the package.
    object.insert(u"key"_s, QString::fromLatin1(publicKey.toBase64()));
    WriteAll(out, QJsonDocument(object).toJson());
    WriteAll(idFile, IdText(IdBytes(publicKey)) + '\n');
}

void WriteCrx(const QString &keyFile, const QString &zipFile, const QString &out)
{
    const QByteArray publicKey = PublicKey(keyFile);
    const QByteArray zip = ReadAll(zipFile);
    const QByteArray signedData = Field(1, IdBytes(publicKey));
    const QByteArray toSign =
        QByteArray("CRX3 SignedData", 16) + Le32(quint32(signedData.size())) + signedData + zip;
    const QByteArray signature = RunOpenssl({u"dgst"_s, u"-sha256"_s, u"-sign"_s, keyFile}, toSign);
    const QByteArray proof = Field(1, publicKey) + Field(2, signature);
    const QByteArray header = Field(2, proof) + Field(10000, signedData);
    WriteAll(out, QByteArray("Cr24") + Le32(3) + Le32(quint32(header.size())) + header + zip);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 2 && args[0] == u"key"_s)
        MakeKey(args[1]);
    else if (args.size() == 5 && args[0] == u"manifest"_s)
        WriteManifest(args[1], args[2], args[3], args[4]);
    else if (args.size() == 4 && args[0] == u"crx"_s)
        WriteCrx(args[1], args[2], args[3]);
    else
        Fail(u"usage: crx-pack key FILE | manifest KEY IN OUT ID | crx KEY ZIP OUT"_s);
    return 0;
}
