#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QProcess;

// One Apertium direction kept running: its programs chained stage by stage in
// null-flush mode, so that each text written, ended by a NUL, comes back
// translated and ended by a NUL without closing anything. Started on first
// use; a pipeline that dies is started again for the texts that wait, and
// one that does not answer within the time-out is killed and started again;
// the text it was on then fails with the reason, as does a text whose answer
// grows past MaxAnswerBytes. Closed after a time unused; at its end, its
// programs are given their input's end and a short while to end by
// themselves before they are killed.
class TApertiumPipeline : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultIdleMs = 10 * 60 * 1000;
    // As much as a web reply may be.
    static constexpr qsizetype MaxAnswerBytes = 32 * 1024 * 1024;
    // How long the programs are given to end by themselves when the
    // pipeline goes with the program, and then to be gone once killed.
    static constexpr int EndMs = 1500;
    static constexpr int KilledMs = 1000;

    TApertiumPipeline(const QString &name, const QList<QStringList> &stages, QObject *parent = nullptr);
    ~TApertiumPipeline() override;

    // Queues a text and returns the number its answer carries. NULs are
    // taken out: they end a text in null-flush mode. With linesApart, each
    // line goes through as a text of its own, so that no line's translation
    // depends on the others and no word crosses a line break, and the answer
    // has the text's line breaks.
    quint64 Translate(const QString &text, bool linesApart = false);
    // The answer no longer goes out; the text still runs through.
    void Abort(quint64 request);
    // Starts the programs ahead of the first text, and sends an empty text
    // through them that nobody waits for, so that each has read its data
    // and the first text comes back as fast as the next.
    void Warm();
    // Whether a text is on its way through the programs.
    bool Busy() const { return !FQueue.isEmpty(); }

    void SetTimeoutMs(int timeoutMs) { FTimeoutMs = timeoutMs; }
    void SetIdleMs(int idleMs);
    // Ends the programs now; texts still waiting fail.
    void Close();
    // The programs to run from the next start on. Those running now are
    // ended once no text is on its way.
    void SetStages(const QList<QStringList> &stages);
    // The program is ending: the programs get the end of their input, so
    // that each ends once it has passed on what it has. Nothing is answered
    // after this.
    void CloseInput();
    // CloseInput, then waits for the programs to end; those still running
    // at the deadline are killed. As it waits, it is for the program's end
    // alone, once its window is gone.
    void EndPrograms(QDeadlineTimer deadline);
    // CloseInput, without waiting: ended() says when every program has
    // ended; those still running after EndMs are killed. For a window's
    // quit, which goes on serving its events meanwhile.
    void EndProgramsLater();

    QString Name() const { return FName; }
    bool IsRunning() const { return !FProcesses.isEmpty(); }
    int StartCount() const { return FStartCount; }
    QList<qint64> ProcessIds() const;
    // The resident memory of all its programs, in bytes; 0 when closed.
    qint64 MemoryBytes() const;

    // Text in the stream format of apertium's text deformatter, and back.
    static QByteArray EncodeText(const QString &text);
    static QString DecodeText(const QByteArray &stream);
    // Apertium starts every text it is given as a sentence, with a capital;
    // a line whose source starts in lower case starts inside a sentence,
    // and its translation starts in lower case too, unless its first word
    // is in capitals ("ABI").
    static QString KeepLowerStart(QStringView source, const QString &translation);

Q_SIGNALS:
    void finished(quint64 request, const QString &translation, const QString &failure);
    void closed();
    // After EndProgramsLater: no program of the pipeline runs any more.
    void ended();

private:
    struct TPending
    {
        quint64 Request = 0;
        QByteArray Stream; // what was written, to write again after a restart
        bool Dropped = false;
        // Lines apart: what lies around the lines, one more than there are
        // lines, the lines, and their translations so far.
        QStringList Between;
        QStringList Sources;
        QStringList Lines;
        qsizetype AnswerBytes = 0; // what came back for it so far
    };

    bool Start();
    void Kill();
    void ReadOutput();
    void TakeAnswer(const QByteArray &stream);
    void ReadErrors(QProcess *process);
    void StageEnded(QProcess *process);
    // The text at the head fails with reason; the pipeline is started again
    // for the others.
    void FailHead(const QString &reason);
    void Answer(const QString &translation, const QString &failure);
    void ArmTimers();
    // After EndProgramsLater: says ended() once no program runs.
    void CheckEnded();

    const QString FName;
    QList<QStringList> FStages;
    bool FStagesChanged = false;
    QList<QProcess *> FProcesses;
    QList<TPending> FQueue; // written, in the order the answers come
    QByteArray FOutput; // what came after the last NUL
    QByteArray FErrors; // the last words the programs wrote on standard error
    QTimer FTimeout;
    QTimer FIdle;
    quint64 FLastRequest = 0;
    int FTimeoutMs = 30000;
    int FStartCount = 0;
    bool FEndingLater = false;
};
