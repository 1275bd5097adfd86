// Figures of the history and translation memory, each printed beside the
// figure it is to beat:
//  1. Recording: the database thread's CPU time per entry, one entry a
//     transaction, as the window records them (target: under 1 ms).
//  2. Search as you type over 100,000 entries (about 50 MB of text) on the
//     History page: from the key press to the list filled, for each prefix
//     of the words typed (target: under 20 ms a query).
//  3. The same 1 MB text translated a second time with the web engine
//     against the loopback service: the requests the service saw, and the
//     time from the start to the whole translation (targets: 0 requests,
//     under 1 s).
// "bench_history record|search|memory" runs one of them; the file is made
// in a temporary folder.

#include "engine/TranslationController.h"
#include "history/History.h"
#include "history/HistoryDatabase.h"
#include "pages/history/HistoryPage.h"
#include "support/TestService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// CPU time of the calling thread alone: waiting for the disk and work done by other threads are
// not in it. Only the difference between two calls means anything.
double ThreadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Made once, at the first call: 20 stems with 8 endings and 25 numbers give 4000 words. Number 0
// is left out, so "house" stands beside "house1" to "house24". The words searched for in Search()
// are formed the same way, such as "mountain" + "ly" + "7"; only "xyz" is not.
const QStringList &Vocabulary()
{
    static const QStringList words = [] {
        QStringList list;
        const QStringList stems {u"trans"_s, u"house"_s, u"river"_s, u"market"_s, u"paper"_s, u"light"_s,
            u"window"_s, u"garden"_s, u"letter"_s, u"number"_s, u"station"_s, u"mountain"_s, u"summer"_s,
            u"kitchen"_s, u"doctor"_s, u"engine"_s, u"question"_s, u"morning"_s, u"travel"_s, u"silver"_s};
        const QStringList endings {u""_s, u"s"_s, u"ed"_s, u"ing"_s, u"er"_s, u"ly"_s, u"ion"_s, u"al"_s};
        for (const QString &stem : stems)
            for (const QString &ending : endings)
                for (int n = 0; n < 25; ++n)
                    list.append(stem + ending + (n ? QString::number(n) : QString()));
        return list;
    }();
    return words;
}

// Adds whole words until the length is reached, so the text may run a little over. The global
// generator is not seeded here, so the texts differ from one run of the benchmark to the next.
QString Sentence(int characters)
{
    QString text;
    while (text.size() < characters) {
        text += Vocabulary()[QRandomGenerator::global()->bounded(int(Vocabulary().size()))];
        // A line ends wherever the length so far divides by 9, at 18 or 27 characters for example,
        // so one text usually has several lines.
        text += text.size() % 9 == 0 ? u".\n"_s : u" "_s;
    }
    return text;
}

// The source has from 100 to a little over 500 characters; the translation is the same text in
// capitals, so an entry holds twice that.
THistoryEntry RandomEntry()
{
    THistoryEntry entry;
    entry.SrcCode = u"en"_s;
    entry.DstCode = u"de"_s;
    entry.Engine = u"web"_s;
    entry.Source = Sentence(100 + QRandomGenerator::global()->bounded(400));
    entry.Translation = entry.Source.toUpper();
    return entry;
}

// Calls the database directly on this thread, which is what lets ThreadCpuMs() see its work.
void Record(const QString &folder)
{
    THistoryDatabase db;
    db.Open(folder + u"/record.sqlite"_s);
    constexpr int Entries = 2000;
    QList<double> times;
    for (int i = 0; i < Entries; ++i) {
        THistoryEntry entry = RandomEntry();
        // The entry is made before the clock is read, so the cost of its random text stays out of
        // the figure.
        const double begin = ThreadCpuMs();
        db.Record(entry);
        times.append(ThreadCpuMs() - begin);
    }
    // Sorted for the figures read by position: of 2000 times the median is number 1000 and the
    // 99th percentile number 1980, counted from 0.
    std::sort(times.begin(), times.end());
    double total = 0;
    for (double t : times)
        total += t;
    std::printf("recording, database thread's CPU per entry (%d entries of 100-500 characters each way):\n"
                "  mean %.3f ms, median %.3f ms, 99th percentile %.3f ms    target: under 1 ms\n",
        Entries, total / Entries, times[Entries / 2], times[Entries * 99 / 100]);
}

// Fills a database file first, then opens it again through THistory and types into the page's
// search field as a user would.
void Search(const QString &folder)
{
    const QString file = folder + u"/search.sqlite"_s;
    {
        // The block closes this database before THistory opens the same file.
        THistoryDatabase db;
        db.Open(file);
        QElapsedTimer filling;
        filling.start();
        qint64 characters = 0;
        // 100 batches of 1000 entries make the 100,000. The time printed for writing also includes
        // making the random texts.
        for (int batch = 0; batch < 100; ++batch) {
            QList<THistoryEntry> entries;
            for (int i = 0; i < 1000; ++i) {
                entries.append(RandomEntry());
                characters += entries.last().Source.size() + entries.last().Translation.size();
            }
            db.RecordAll(entries);
        }
        std::printf("search: 100,000 entries, %.1f MB of text, written in %.1f s\n", double(characters) / 1e6,
            double(filling.elapsed()) / 1e3);
    }
    // Declared before the page, which keeps a pointer to it, so that the page is destroyed first.
    THistory history(file);
    THistoryPage page(&history);
    page.resize(800, 500);
    page.show();
    // Waits for the next listed signal, with no time limit. It connects only after the change that
    // causes the signal, so the page has to send it from the event loop and not during that
    // change.
    const auto waitListed = [&page] {
        QEventLoop loop;
        QObject::connect(&page, &THistoryPage::listed, &loop, &QEventLoop::quit);
        loop.exec();
    };
    page.Refresh(); // as the window does when it shows the page
    // Takes up the signal of the first listing, which would otherwise end the wait for the first
    // key press too early.
    waitListed();
    auto *edit = page.findChild<QLineEdit *>(u"edtHistSearch"_s);
    QList<double> times;
    int listedEntries = 0;
    for (const QString &typed :
        {u"mountainly7 kitchen"_s, u"question3 summer"_s, u"silvered12"_s, u"trans travel"_s, u"xyz"_s}) {
        // Clearing an empty field changes no text, so no listing would follow and the wait would
        // never end. That is the case for the first of the typed texts.
        if (!edit->text().isEmpty()) {
            edit->clear();
            waitListed();
        }
        // Every prefix is a query of its own: "xyz" gives "x", "xy" and "xyz". The five texts make
        // 60 queries in all.
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            QElapsedTimer timer;
            timer.start();
            edit->setText(typed.left(n)); // as a key press does
            waitListed();
            times.append(double(timer.nsecsElapsed()) / 1e6);
            listedEntries += int(page.Entries().size());
        }
    }
    std::sort(times.begin(), times.end());
    double total = 0;
    for (double t : times)
        total += t;
    std::printf(
        "search as you type, key press to list filled (%lld queries, up to %d entries listed, %d in all):\n"
        "  mean %.2f ms, median %.2f ms, slowest %.2f ms    target: under 20 ms a query\n",
        static_cast<long long>(times.size()), THistoryPage::ListLimit, listedEntries,
        total / double(times.size()), times[times.size() / 2], times.last());
}

// The service and the history are declared before the controller that uses them, so they outlive
// it.
void Memory(const QString &folder)
{
    TTestService service;
    THistory history(folder + u"/memory.sqlite"_s);
    TTranslationController controller;
    TServiceSettings settings;
    settings.Address = service.Address();
    settings.OfflineFallback = false;
    controller.ApplySettings(settings);
    // Attached before the first translation, so that its lines can be recorded for the second.
    controller.SetHistory(&history);
    QString text;
    while (text.size() < 1024 * 1024)
        text += Sentence(60) + u'\n';
    // Translates the whole text once and gives back the result, with the wall time and the number
    // of lines from the memory in the two pointers.
    const auto translate = [&](double *ms, int *memoryLines) {
        QElapsedTimer timer;
        timer.start();
        TTranslationJob *job = controller.TranslateText(text, u"en"_s, u"de"_s);
        QEventLoop loop;
        QString result;
        QObject::connect(job, &TTranslationJob::finished, &loop, [&] {
            // Read while the finished signal is being handled, when the job surely still exists;
            // nothing touches the job after that.
            result = job->Result();
            *memoryLines = job->MemoryLines();
            loop.quit();
        });
        loop.exec();
        *ms = double(timer.nsecsElapsed()) / 1e6;
        return result;
    };
    double firstMs = 0;
    double secondMs = 0;
    int firstMemory = 0;
    int secondMemory = 0;
    const QString first = translate(&firstMs, &firstMemory);
    const qsizetype firstRequests = service.Requests().size();
    // The requests of the first run have been counted, so what the service lists from here on
    // belongs to the second.
    service.ClearRequests();
    const QString second = translate(&secondMs, &secondMemory);
    std::printf("the same 1 MB text (%lld lines) a second time, web engine, loopback service:\n"
                "  first: %lld requests, %.0f ms\n"
                "  second: %lld requests    target: 0\n"
                "  second: %.0f ms from the start to the whole translation    target: under 1 s\n"
                "  lines from the memory: %d; the same translation: %s\n",
        static_cast<long long>(text.count(u'\n')), static_cast<long long>(firstRequests), firstMs,
        static_cast<long long>(service.Requests().size()), secondMs, secondMemory,
        first == second ? "yes" : "NO");
}

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen by the caller is kept. It has to be set before the QApplication, which
    // loads the platform plugin as it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Each line appears as soon as it is complete, even when the output goes to a file or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Without an argument all three parts run; a word that names none of them runs nothing and
    // still ends with 0.
    const QString only = app.arguments().value(1);
    // The parts share this folder but each makes a file of its own in it, so any of them can run
    // alone.
    QTemporaryDir folder;
    if (only.isEmpty() || only == u"record"_s)
        Record(folder.path());
    if (only.isEmpty() || only == u"search"_s)
        Search(folder.path());
    if (only.isEmpty() || only == u"memory"_s)
        Memory(folder.path());
    return 0;
}
