#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QProcess;
class QTemporaryDir;
class TSpreadsheetBridge;

// A headless office of Quillory's own, with a fresh profile in a temporary
// folder, for the command line (the user's office is never touched) and
// the tests. Stopped by its process id, whatever state it is in, and its
// profile removed with what the office leaves behind when it is killed: its
// pipes and the lock files of the documents it had open. Its calls wait for
// the office, so it serves programs without a window (quillory-cli) and the
// tests, never the window's thread.
class TPrivateOffice
{
public:
    TPrivateOffice();
    ~TPrivateOffice();
    TPrivateOffice(const TPrivateOffice &) = delete;
    TPrivateOffice &operator=(const TPrivateOffice &) = delete;

    // Starts the office and waits until it answers; false, with error set,
    // when it cannot be started or does not answer within timeoutMs.
    bool Start(QString *error, int timeoutMs = 90000);
    // Asks the office to quit, and ends its process when it does not.
    void Stop();
    bool Running() const;
    qint64 Pid() const;
    // Whether the office has ended, waiting up to waitMs for it to.
    bool Ended(int waitMs);
    // A document the office opens: its lock file is removed when the office
    // leaves it behind.
    void NoteDocument(const QString &fileName);

    QString ProfileUrl() const { return FProfileUrl; }
    // A bridge to this office alone.
    std::unique_ptr<TSpreadsheetBridge> Bridge() const;

private:
    void RemoveLeftovers();

    std::unique_ptr<QTemporaryDir> FFolder;
    QStringList FDocuments;
    QString FReadyPipe;
    std::unique_ptr<QProcess> FProcess;
    QString FProfileUrl;
};

// Converts files with the office's own converter (soffice --convert-to), in
// a profile of its own; false, with error set, when it fails.
bool ConvertWithOffice(
    const QStringList &files, const QString &format, const QString &outFolder, QString *error);
