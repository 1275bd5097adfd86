// A second writer of the history: records entries into the file it is given,
// one transaction each, and says on standard output the id of each entry
// once it is committed, for the tests to kill it in the middle or to run two
// at once.
//   history-helper FILE COUNT [TAG]

#include "history/HistoryDatabase.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const int count = args[2].toInt();
    const QString tag = args.value(3, u"helper"_s);
    THistoryDatabase db;
    if (!db.Open(args[1])) {
        std::fprintf(stderr, "%s\n", qPrintable(db.Error()));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        THistoryEntry entry;
        entry.Kind = TEntryKind::CommandLine;
        entry.SrcCode = u"en"_s;
        entry.DstCode = u"de"_s;
        entry.Engine = u"web"_s;
        entry.Source = u"%1 line %2 "_s.arg(tag).arg(i) + QString(200, u'x');
        entry.Translation = u"%1 Zeile %2"_s.arg(tag).arg(i);
        if (!db.Record(entry)) {
            std::fprintf(stderr, "%s\n", qPrintable(db.Error()));
            return 1;
        }
        std::printf("%lld\n", static_cast<long long>(entry.Id));
        std::fflush(stdout);
    }
    return 0;
}
