#include "spreadsheet/PrivateOffice.h"

#include "spreadsheet/OfficePipes.h"
#include "spreadsheet/SpreadsheetBridge.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString OfficeBinary()
{
#if defined(QUILLORY_SPREADSHEET_UNO)
    // The office itself, not its launcher: the process id is the office's.
    return OfficeProgramFolder() + u"/soffice.bin"_s;
#else
    return {};
#endif
}

QString ProfileUrlOf(const QString &folder)
{
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
}

// The office ends with this status after it made a fresh profile, for its
// launcher to start it again.
constexpr int RestartStatus = 81;
constexpr int MaxRestarts = 3;

// The office names its pipes for a profile by the MD5 of the profile's URL
// in UTF-16, each byte in hex without leading zeros.
QString ProfileHash(const QString &profileUrl)
{
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char *>(profileUrl.utf16()), profileUrl.size() * 2),
        QCryptographicHash::Md5);
    QString hash;
    for (const char byte : digest)
        hash += QString::number(quint8(byte), 16);
    return hash;
}

// A pipe of the office's that nobody listens on any more.
void RemoveDeadPipe(const QString &name)
{
    const QString path = OfficePipePath(name);
    const QFileInfo info(path);
    if (info.exists() && info.ownerId() == ::getuid() && !OfficePipeAnswers(name))
        QFile::remove(path);
}

} // namespace

TPrivateOffice::TPrivateOffice() = default;

TPrivateOffice::~TPrivateOffice()
{
    Stop();
}

bool TPrivateOffice::Start(QString *error, int timeoutMs)
{
    const QString binary = OfficeBinary();
    if (binary.isEmpty() || !QFileInfo(binary).isExecutable()) {
        *error =
            u"LibreOffice is not installed (no %1)"_s.arg(binary.isEmpty() ? u"office bridge"_s : binary);
        return false;
    }
    FFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/quillory-office-XXXXXX"_s);
    if (!FFolder->isValid()) {
        *error = u"cannot make a profile folder: %1"_s.arg(FFolder->errorString());
        return false;
    }
    FProfileUrl = ProfileUrlOf(FFolder->path() + u"/profile"_s);
#if defined(QUILLORY_SPREADSHEET_UNO)
    // The office listens on a pipe of its own from its start, which opens
    // only once the office is ready, unlike its single-instance pipe: a
    // first start opens that one before it ends to be started again. The
    // bridge then attaches as it attaches to the user's office.
    const QString ready = u"quillory_ready_"_s + QFileInfo(FFolder->path()).fileName();
    FReadyPipe = ready;
    FProcess = std::make_unique<QProcess>();
    FProcess->setProgram(binary);
    FProcess->setArguments({u"--headless"_s, u"--invisible"_s, u"--norestore"_s, u"--nologo"_s,
        u"--nodefault"_s, u"--nolockcheck"_s, u"-env:UserInstallation="_s + FProfileUrl,
        u"--accept=pipe,name=%1;urp;"_s.arg(ready)});
    FProcess->setStandardOutputFile(QProcess::nullDevice());
    FProcess->setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer waited;
    waited.start();
    for (int start = 0; start <= MaxRestarts; ++start) {
        FProcess->start();
        if (!FProcess->waitForStarted(10000)) {
            *error = u"LibreOffice cannot be started: %1"_s.arg(FProcess->errorString());
            FProcess.reset();
            return false;
        }
        while (FProcess->state() == QProcess::Running && waited.elapsed() <= timeoutMs) {
            if (OfficePipeAnswers(ready))
                return true;
            FProcess->waitForFinished(50);
        }
        if (FProcess->state() != QProcess::NotRunning || FProcess->exitStatus() != QProcess::NormalExit
            || FProcess->exitCode() != RestartStatus)
            break;
    }
    *error = u"LibreOffice did not start"_s;
    Stop();
    return false;
#else
    Q_UNUSED(timeoutMs);
    *error = u"this build of Quillory reaches no office"_s;
    return false;
#endif
}

void TPrivateOffice::Stop()
{
    if (FProcess) {
        if (FProcess->state() != QProcess::NotRunning) {
            bool asked = false;
            try {
                const std::unique_ptr<TSpreadsheetBridge> bridge = Bridge();
                if (bridge->OfficeRuns()) {
                    bridge->Attach()->QuitOffice();
                    asked = true;
                }
            } catch (const ESpreadsheetError &) {
                // Ended by its process id below.
            }
            if (!asked || !FProcess->waitForFinished(15000)) {
                FProcess->kill();
                FProcess->waitForFinished(5000);
            }
        }
        FProcess.reset();
        RemoveLeftovers();
    }
    FFolder.reset();
}

bool TPrivateOffice::Ended(int waitMs)
{
    if (!FProcess || FProcess->state() == QProcess::NotRunning)
        return true;
    // An office that still takes connections is not waited for.
    if (OfficePipeAnswers(FReadyPipe))
        return false;
    return FProcess->waitForFinished(waitMs);
}

void TPrivateOffice::NoteDocument(const QString &fileName)
{
    FDocuments.append(QFileInfo(fileName).absoluteFilePath());
}

void TPrivateOffice::RemoveLeftovers()
{
    const QString hash = ProfileHash(FProfileUrl);
    for (const QString &name : QStringList {FReadyPipe, u"quillory_"_s + hash, u"SingleOfficeIPC_"_s + hash})
        if (!name.isEmpty())
            RemoveDeadPipe(name);
    // A lock file names the profile of the office that wrote it, so only
    // this office's own are taken away.
    for (const QString &document : std::as_const(FDocuments)) {
        const QFileInfo info(document);
        QFile lock(info.absolutePath() + u"/.~lock."_s + info.fileName() + u'#');
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        const bool ours = QString::fromUtf8(lock.read(64 * 1024)).contains(u',' + FProfileUrl + u';');
        lock.close();
        if (ours)
            lock.remove();
    }
    FDocuments.clear();
}

bool TPrivateOffice::Running() const
{
    return FProcess && FProcess->state() == QProcess::Running;
}

qint64 TPrivateOffice::Pid() const
{
    return FProcess ? FProcess->processId() : 0;
}

std::unique_ptr<TSpreadsheetBridge> TPrivateOffice::Bridge() const
{
    return CreateSpreadsheetBridge(FProfileUrl);
}

bool ConvertWithOffice(
    const QStringList &files, const QString &format, const QString &outFolder, QString *error)
{
    const QString binary = OfficeBinary();
    if (binary.isEmpty()) {
        *error = u"no office bridge in this build"_s;
        return false;
    }
    const QTemporaryDir profile(QDir::tempPath() + u"/quillory-convert-XXXXXX"_s);
    QProcess convert;
    convert.setProgram(binary);
    convert.setArguments(QStringList {u"--headless"_s, u"--norestore"_s, u"--nolockcheck"_s,
                             u"-env:UserInstallation="_s + ProfileUrlOf(profile.path()), u"--convert-to"_s,
                             format, u"--outdir"_s, outFolder}
        + files);
    convert.setProcessChannelMode(QProcess::MergedChannels);
    for (int start = 0; start <= MaxRestarts; ++start) {
        convert.start();
        if (!convert.waitForFinished(120000) || convert.exitCode() != RestartStatus)
            break;
    }
    if (convert.state() != QProcess::NotRunning || convert.exitCode() != 0) {
        convert.kill();
        *error = u"soffice --convert-to failed: %1"_s.arg(QString::fromLocal8Bit(convert.readAll()));
        return false;
    }
    return true;
}
