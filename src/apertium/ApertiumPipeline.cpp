/*
 * Runs one direction's programs as a chain of processes and sends texts through it, each block
 * ended by a NUL on the way in and out. Translate encodes a text, writes it to the first program
 * and queues it in FQueue; ReadOutput cuts the last program's output at the NULs, and TakeAnswer
 * gives each block to the head of the queue. Blocks are matched by order alone, so an aborted text
 * keeps its place. When a program fails, FailHead gives up the head and sends the texts behind it
 * through new processes.
 */
#include "apertium/ApertiumPipeline.h"

#include "apertium/ApertiumModes.h"
#include "http/FailureReasons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// The end of the error output is what is kept, since LastLine quotes its last line.
constexpr qsizetype MaxErrorBytes = 2048;

// ASCII white space and nothing more: a no-break space, for one, goes to the programs as part of
// the text.
bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// The environment of the programs: apertium's folder first on the path, and
// a UTF-8 locale, without which lttoolbox cannot read its input.
QProcessEnvironment PipelineEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Start looks the programs up on this same path, so a stage and whatever it starts itself are
    // found in the same folders.
    env.insert(u"PATH"_s, TApertiumModes::ProgramDir() + u':' + env.value(u"PATH"_s, u"/usr/bin:/bin"_s));
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    return env;
}

// The lines of a text with something to translate, and what lies around
// them: line breaks, blank lines and the white space at the text's ends.
// Between has one more item than the result.
QStringList LinesOf(const QString &text, QStringList *between)
{
    // "  a", an empty line, then "b " gives the lines "a" and "b" and, around them, two spaces,
    // two line breaks and one space. TakeAnswer puts the translations back between these, so
    // nothing of the layout passes through the programs.
    QStringList lines;
    QString gap;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView line = QStringView(text).sliced(i, end - i);
        qsizetype first = 0;
        qsizetype last = line.size();
        while (first < last && (IsBlank(line[first]) || line[first].isNull()))
            ++first;
        while (last > first && (IsBlank(line[last - 1]) || line[last - 1].isNull()))
            --last;
        if (first == last) {
            // A blank line joins the gap before the next line, so it is kept in the result without
            // costing a block.
            gap += line;
        } else {
            between->append(gap + line.first(first));
            lines.append(line.sliced(first, last - first).toString());
            gap = line.sliced(last).toString();
        }
        qsizetype next = end;
        while (next < text.size() && (text[next] == u'\n' || text[next] == u'\r'))
            ++next;
        gap += QStringView(text).sliced(end, next - end);
        i = next;
    }
    between->append(gap);
    return lines;
}

QString LastLine(const QByteArray &errors)
{
    const QList<QByteArray> lines = errors.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last().trimmed());
}

} // namespace

TApertiumPipeline::TApertiumPipeline(const QString &name, const QList<QStringList> &stages, QObject *parent)
    : QObject(parent)
    , FName(name)
    , FStages(stages)
{
    FTimeout.setSingleShot(true);
    FIdle.setSingleShot(true);
    FIdle.setInterval(DefaultIdleMs);
    connect(&FTimeout, &QTimer::timeout, this, [this] {
        // The limit is told in seconds: 30000 ms reads "30" and 1500 ms "1.5".
        FailHead(ReasonText(TReason::PipelineStuck, {FName, QString::number(FTimeoutMs / 1000.0, 'g', 6)}));
    });
    connect(&FIdle, &QTimer::timeout, this, [this] {
        // Checked again when the timer fires, as ArmTimers starts it even when no program is
        // running.
        if (FQueue.isEmpty() && IsRunning()) {
            Kill();
            Q_EMIT closed();
        }
    });
}

TApertiumPipeline::~TApertiumPipeline()
{
    EndPrograms(QDeadlineTimer(EndMs));
}

void TApertiumPipeline::SetIdleMs(int idleMs)
{
    FIdle.setInterval(idleMs);
    // A countdown under way begins again with the new interval.
    if (FIdle.isActive())
        FIdle.start();
}

QList<qint64> TApertiumPipeline::ProcessIds() const
{
    QList<qint64> ids;
    for (const QProcess *process : FProcesses)
        ids.append(process->processId());
    return ids;
}

qint64 TApertiumPipeline::MemoryBytes() const
{
    qint64 total = 0;
    for (const qint64 id : ProcessIds()) {
        QFile status(u"/proc/%1/status"_s.arg(id));
        // A program may have ended since its number was taken; it then adds nothing.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // The kernel gives this figure in kB: "VmRSS: 1234 kB" adds 1234 * 1024 bytes.
            if (line.startsWith("VmRSS:"))
                total += line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return total;
}

QByteArray TApertiumPipeline::EncodeText(const QString &text)
{
    // Where the white space at the end of the text begins. The mark of a sentence's end goes
    // there, before that white space and not after it.
    qsizetype end = text.size();
    while (end > 0 && (IsBlank(text[end - 1]) || text[end - 1].isNull()))
        --end;
    QString out;
    out.reserve(text.size() + text.size() / 8 + 8);
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        // A NUL within the text would end the block early and shift every later answer by one, so
        // it is left out.
        if (c.isNull()) {
            ++i;
            continue;
        }
        if (IsBlank(c)) {
            qsizetype j = i;
            while (j < text.size() && (IsBlank(text[j]) || text[j].isNull()))
                ++j;
            QString run = text.mid(i, j - i);
            run.remove(QChar(0));
            // A sentence ends at the end of the text and at an empty line,
            // as the deformatter marks them.
            if (i == end || run.contains(u"\n\n"_s) || run.contains(u"\r\n\r\n"_s))
                out += u".[]"_s;
            // A single space stays plain, as the programs expect between words. Other white space
            // goes into brackets, which they carry along untouched: "a", two spaces, "b" becomes
            // a[  ]b.[] with the end mark.
            if (run == u" "_s)
                out += run;
            else
                out += u'[' + run + u']';
            i = j;
            continue;
        }
        // Carried in brackets like white space, so it reaches DecodeText unchanged.
        if (c == u'~') {
            out += u"[~]"_s;
        } else {
            // These characters have a meaning in Apertium's stream format; the backslash makes
            // them plain text, and DecodeText takes it off again.
            if (QStringView(u"\\[]^$/@<>{}").contains(c))
                out += u'\\';
            out += c;
        }
        ++i;
    }
    if (end == text.size())
        out += u".[]"_s;
    return out.toUtf8();
}

QString TApertiumPipeline::DecodeText(const QByteArray &stream)
{
    const QString s = QString::fromUtf8(stream);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        // Undoes the end mark, full stop included. The text's own full stop survives: "Hi." is
        // sent as "Hi..[]" and its first stop is not followed by brackets. Brackets of the text
        // itself arrive escaped and so cannot be taken for the mark.
        if (c == u'.' && QStringView(s).sliced(i + 1).startsWith(u"[]")) {
            i += 3;
        } else if (c == u'\\' && i + 1 < s.size()) {
            out += s[i + 1];
            i += 2;
        } else if (c == u'[') {
            // The white space comes out as it went in; a bracket that is never closed runs to the
            // end of the block.
            for (++i; i < s.size() && s[i] != u']'; ++i) {
                if (s[i] == u'\\' && i + 1 < s.size())
                    ++i;
                out += s[i];
            }
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QString TApertiumPipeline::KeepLowerStart(QStringView source, const QString &translation)
{
    const auto firstWordChar = [](QStringView text) {
        qsizetype i = 0;
        while (i < text.size() && !text[i].isLetterOrNumber())
            ++i;
        return i;
    };
    // Leading punctuation is passed over, so the comparison is between first letters or digits.
    const qsizetype s = firstWordChar(source);
    if (s == source.size() || !source[s].isLower())
        return translation;
    const qsizetype t = firstWordChar(translation);
    // Two capitals in a row suggest an abbreviation, which keeps them. For a source starting "the
    // house", "La casa" becomes "la casa", while "NATO" stays as it is.
    if (t == translation.size() || !translation[t].isUpper()
        || (t + 1 < translation.size() && translation[t + 1].isUpper()))
        return translation;
    QString out = translation;
    out[t] = out[t].toLower();
    return out;
}

quint64 TApertiumPipeline::Translate(const QString &text, bool linesApart)
{
    const quint64 request = ++FLastRequest;
    TPending pending {request, {}, false, {}, {}, {}, 0};
    const QStringList lines = linesApart ? LinesOf(text, &pending.Between) : QStringList();
    if (!lines.isEmpty()) {
        // One null-flush block a line: each comes back as if it were the
        // only text, and no word of it goes into another line.
        for (const QString &line : lines)
            pending.Stream += EncodeText(line) + '\0';
        pending.Sources = lines;
    } else {
        // An empty Between tells TakeAnswer that the answer is one whole block. A text of nothing
        // but white space comes this way too, since LinesOf finds no line in it.
        pending.Between.clear();
        pending.Stream = EncodeText(text) + '\0';
    }
    // Stopped first, so that the pipeline is not closed for idleness while this text is on its
    // way.
    FIdle.stop();
    if (!IsRunning() && !Start()) {
        // Nothing to write to: the failure is told once the call returned.
        FQueue.append(pending);
        QMetaObject::invokeMethod(
            this,
            [this, request, errors = LastLine(FErrors)] {
                // Looked up by number, because Close or CloseInput may have emptied the queue
                // before this runs. The error text was copied at the call, as another Start clears
                // FErrors.
                for (qsizetype i = 0; i < FQueue.size(); ++i) {
                    if (FQueue[i].Request != request)
                        continue;
                    const bool dropped = FQueue.takeAt(i).Dropped;
                    if (!dropped)
                        Q_EMIT finished(
                            request, {}, ReasonText(TReason::PipelineNotStarted, {FName, errors}));
                    break;
                }
                ArmTimers();
            },
            Qt::QueuedConnection);
        return request;
    }
    // QProcess buffers the bytes, so they may be written before the program is up.
    FProcesses.first()->write(pending.Stream);
    FQueue.append(pending);
    ArmTimers();
    return request;
}

void TApertiumPipeline::Abort(quint64 request)
{
    for (TPending &pending : FQueue)
        if (pending.Request == request)
            pending.Dropped = true;
}

void TApertiumPipeline::Warm()
{
    if (IsRunning())
        return;
    // An empty text still makes a block of its own, so every stage loads its data and passes
    // something on. Being aborted, its answer and its failure are told to nobody.
    Abort(Translate(QString()));
}

bool TApertiumPipeline::Start()
{
    // Ends what is left of an earlier chain and clears FStagesChanged, as the new chain is built
    // from the current FStages.
    Kill();
    FErrors.clear();
    FOutput.clear();
    const QProcessEnvironment env = PipelineEnvironment();
    const QStringList path = env.value(u"PATH"_s).split(u':', Qt::SkipEmptyParts);
    QList<QProcess *> processes;
    for (const QStringList &stage : FStages) {
        const QString program = QStandardPaths::findExecutable(stage.first(), path);
        if (program.isEmpty()) {
            // No process has been started at this point, so deleting them ends nothing.
            qDeleteAll(processes);
            FErrors = stage.first().toUtf8() + " was not found";
            return false;
        }
        auto *process = new QProcess(this);
        process->setProgram(program);
        process->setArguments(stage.mid(1));
        process->setProcessEnvironment(env);
        // Joins the stages as a shell's bar would; Qt wants this set before either process starts.
        if (!processes.isEmpty())
            processes.last()->setStandardOutputProcess(process);
        processes.append(process);
    }
    // Lets ReadOutput notice that the programs were restarted while it was handing out answers.
    ++FStartCount;
    FProcesses = processes;
    for (QProcess *process : std::as_const(FProcesses)) {
        connect(process, &QProcess::readyReadStandardError, this, [this, process] { ReadErrors(process); });
        connect(process, &QProcess::finished, this, [this, process] { StageEnded(process); });
        // A program that cannot be launched sends no finished(), so this is the one sign of it.
        // Other errors are left to finished().
        connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                StageEnded(process);
        });
    }
    connect(FProcesses.last(), &QProcess::readyReadStandardOutput, this, &TApertiumPipeline::ReadOutput);
    for (QProcess *process : std::as_const(FProcesses))
        process->start(QIODevice::ReadWrite);
    return true;
}

void TApertiumPipeline::Kill()
{
    FTimeout.stop();
    FStagesChanged = false;
    // Emptied first, so that StageEnded and ReadOutput see at once that this chain is gone.
    const QList<QProcess *> processes = std::exchange(FProcesses, {});
    for (QProcess *process : processes) {
        // Otherwise the end brought about here would be reported as a failed stage.
        process->disconnect(this);
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
            continue;
        }
        // Reaped once it has ended, which a killed program does at once;
        // until then a child of the pipeline, which ends it if it goes first.
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->kill();
    }
}

void TApertiumPipeline::Close()
{
    Kill();
    // Taken out before the signals, as a receiver may call Translate and queue a new text, which
    // must not be failed along with the old ones.
    const QList<TPending> queue = std::exchange(FQueue, {});
    for (const TPending &pending : queue)
        if (!pending.Dropped)
            Q_EMIT finished(pending.Request, {}, ReasonText(TReason::PipelineClosed, {FName}));
    FIdle.stop();
}

void TApertiumPipeline::SetStages(const QList<QStringList> &stages)
{
    if (stages == FStages)
        return;
    FStages = stages;
    FStagesChanged = IsRunning();
    // With texts waiting, the programs go on with the old stages until ArmTimers finds the queue
    // empty; killing them here would lose those answers.
    if (FStagesChanged && FQueue.isEmpty())
        Kill();
}

void TApertiumPipeline::CloseInput()
{
    FTimeout.stop();
    FIdle.stop();
    // Dropped without finished(): this is for an owner that is going away or ending the program.
    FQueue.clear();
    const QList<QProcess *> processes = std::exchange(FProcesses, {});
    for (QProcess *process : processes)
        process->disconnect(this);
    // The first stage's end of input ends the next stage's, and so on.
    if (!processes.isEmpty() && processes.first()->state() != QProcess::NotRunning)
        processes.first()->closeWriteChannel();
}

void TApertiumPipeline::EndPrograms(QDeadlineTimer deadline)
{
    CloseInput();
    // The programs killed before, not yet seen to end, are here too.
    const QList<QProcess *> processes = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
    // In the order of the stages: each ends at the end of its input.
    for (QProcess *process : processes) {
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(int(qMax<qint64>(0, deadline.remainingTime())));
    }
    for (QProcess *process : processes) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->kill();
        process->waitForFinished(KilledMs);
    }
    qDeleteAll(processes);
}

void TApertiumPipeline::EndProgramsLater()
{
    CloseInput();
    FEndingLater = true;
    // The programs killed before, not yet seen to end, are here too.
    for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly))
        connect(process, &QProcess::finished, this, &TApertiumPipeline::CheckEnded, Qt::QueuedConnection);
    // Programs that ignore the end of their input are killed after the bound; their finished()
    // then leads to CheckEnded like any other.
    QTimer::singleShot(EndMs, this, [this] {
        for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly))
            if (process->state() != QProcess::NotRunning)
                process->kill();
    });
    // Queued as well, for the case that no process is left to send finished(): ended() still
    // comes, and after this call has returned.
    QMetaObject::invokeMethod(this, &TApertiumPipeline::CheckEnded, Qt::QueuedConnection);
}

void TApertiumPipeline::CheckEnded()
{
    if (!FEndingLater)
        return;
    const QList<QProcess *> processes = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
    for (QProcess *process : processes)
        if (process->state() != QProcess::NotRunning)
            return;
    // Several queued calls may arrive after the last end; this lets one of them send ended().
    FEndingLater = false;
    // None runs: their ends wait for nothing.
    qDeleteAll(processes);
    Q_EMIT ended();
}

void TApertiumPipeline::ReadErrors(QProcess *process)
{
    FErrors += process->readAllStandardError();
    if (FErrors.size() > MaxErrorBytes)
        FErrors = FErrors.right(MaxErrorBytes);
}

void TApertiumPipeline::ReadOutput()
{
    if (FProcesses.isEmpty())
        return;
    // Only what arrived is searched for the NULs that end the answers.
    qsizetype from = FOutput.size();
    FOutput += FProcesses.last()->readAllStandardOutput();
    QList<QByteArray> answers;
    qsizetype start = 0;
    qsizetype end;
    // With "ab", a NUL and "cd" in the buffer, "ab" is an answer and "cd" stays in FOutput for the
    // next read.
    while ((end = FOutput.indexOf('\0', from)) >= 0) {
        answers.append(FOutput.sliced(start, end - start));
        start = from = end + 1;
    }
    FOutput.remove(0, start);
    // Compared before each answer. After a restart the waiting texts are sent again, so the old
    // chain's leftover answers would be counted against the wrong lines.
    const int started = FStartCount;
    for (const QByteArray &stream : std::as_const(answers)) {
        // An answer's receiver may have closed or restarted the pipeline.
        if (FStartCount != started || FProcesses.isEmpty())
            return;
        TakeAnswer(stream);
    }
    // A program that writes without ever ending its answer is stopped at
    // the bound a web reply has.
    const qsizetype pending = FOutput.size() + (FQueue.isEmpty() ? 0 : FQueue.first().AnswerBytes);
    if (pending > MaxAnswerBytes)
        FailHead(ReasonText(TReason::TooLarge, {QString::number(MaxAnswerBytes / (1024 * 1024))}));
}

void TApertiumPipeline::TakeAnswer(const QByteArray &stream)
{
    if (FQueue.isEmpty())
        return; // a NUL of the program's own: nothing waits for it
    TPending &head = FQueue.first();
    if (head.Between.isEmpty()) {
        Answer(DecodeText(stream), {});
        return;
    }
    // Summed over the lines, so that the bound in ReadOutput holds for the whole text and not for
    // each line.
    head.AnswerBytes += stream.size();
    head.Lines.append(KeepLowerStart(head.Sources.value(head.Lines.size()), DecodeText(stream)));
    // Two lines have three gaps: after the first answer 1 + 1 < 3 waits on, after the second 2 + 1
    // = 3 joins them.
    if (head.Lines.size() + 1 < head.Between.size())
        return;
    QString translation = head.Between.first();
    for (qsizetype i = 0; i < head.Lines.size(); ++i)
        translation += head.Lines[i] + head.Between[i + 1];
    Answer(translation, {});
}

void TApertiumPipeline::Answer(const QString &translation, const QString &failure)
{
    // Off the queue before the signal, so that a receiver calling Translate or Close finds it
    // already answered.
    const TPending head = FQueue.takeFirst();
    if (!head.Dropped)
        Q_EMIT finished(head.Request, translation, failure);
    ArmTimers();
}

void TApertiumPipeline::ArmTimers()
{
    if (FQueue.isEmpty()) {
        FTimeout.stop();
        // The queue is empty, so the programs can go without losing an answer; the next text
        // starts them with the new stages.
        if (FStagesChanged)
            Kill();
        FIdle.start();
    } else if (FTimeoutMs > 0) {
        // Starts over with every finished text and every new one, but not with a single line's
        // answer. A limit of 0 starts no timer.
        FTimeout.start(FTimeoutMs);
    }
}

void TApertiumPipeline::StageEnded(QProcess *process)
{
    // Any end counts as a failure, even with exit code 0, as the programs are meant to run until
    // their input is closed. FailHead then kills the rest of the chain, whose own ends are not
    // reported.
    if (!FProcesses.contains(process))
        return;
    // Fetches the program's last words, which may not have been read yet, before the reason is
    // made from them.
    ReadErrors(process);
    const QString program = QFileInfo(process->program()).fileName();
    const QString said = LastLine(FErrors);
    if (process->error() == QProcess::FailedToStart)
        FailHead(ReasonText(TReason::StageNotStarted, {FName, program}));
    else if (said.isEmpty())
        FailHead(ReasonText(TReason::StageEnded, {FName, program}));
    else
        FailHead(ReasonText(TReason::StageEndedSaying, {FName, program, said}));
}

void TApertiumPipeline::FailHead(const QString &reason)
{
    // The whole chain goes, not just the failed stage: what the other programs still hold belongs
    // to texts that will be sent again.
    Kill();
    if (!FQueue.isEmpty())
        Answer({}, reason);
    if (FQueue.isEmpty())
        return;
    // The texts behind it go through a new pipeline.
    if (!Start()) {
        const QString failure = ReasonText(TReason::PipelineNotStarted, {FName, LastLine(FErrors)});
        // Taken as a whole before the signals, so that texts queued by a receiver are left out of
        // this failure.
        const QList<TPending> queue = std::exchange(FQueue, {});
        for (const TPending &pending : queue)
            if (!pending.Dropped)
                Q_EMIT finished(pending.Request, {}, failure);
        ArmTimers();
        return;
    }
    // Each entry keeps its encoded stream for this. Aborted texts are sent too, which keeps the
    // order of answers equal to that of the queue. Each failure removes one entry, so a text that
    // stops the programs every time cannot hold up the others for good.
    for (const TPending &pending : std::as_const(FQueue))
        FProcesses.first()->write(pending.Stream);
    ArmTimers();
}
