#include "engine/ApertiumBackend.h"
#include "engine/ApertiumModes.h"
#include "engine/ApertiumPipeline.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

struct TAnswer
{
    QString Translation;
    QString Failure;
};

// Waits for one request's answer.
template<typename TSource>
std::optional<TAnswer> Wait(TSource *source, quint64 request, int timeoutMs = 60000)
{
    std::optional<TAnswer> answer;
    QMetaObject::Connection connection;
    if constexpr (std::is_same_v<TSource, TApertiumPipeline>) {
        connection = QObject::connect(source, &TApertiumPipeline::finished, source,
            [&](quint64 id, const QString &translation, const QString &failure) {
                if (id == request)
                    answer = TAnswer {translation, failure};
            });
    } else {
        connection = QObject::connect(source, &TTranslationBackend::pieceFinished, source,
            [&](quint64 id, const QString &translation, const QString &failure) {
                if (id == request)
                    answer = TAnswer {translation, failure};
            });
    }
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, timeoutMs);
    QObject::disconnect(connection);
    return answer;
}

// What the apertium program itself makes of a text.
QString ApertiumProgram(const QString &pair, const QString &text)
{
    QProcess apertium;
    apertium.start(u"apertium"_s, {pair});
    apertium.write(text.toUtf8());
    apertium.closeWriteChannel();
    apertium.waitForFinished(120000);
    return QString::fromUtf8(apertium.readAllStandardOutput());
}

void WriteMode(const QString &dir, const QString &name, const QByteArray &pipeline = "lt-proc x.bin\n")
{
    QFile file(dir + u"/modes/"_s + name + u".mode"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pipeline);
}

} // namespace

// Apertium on this computer: the installed directions, the codes, and the
// real pipelines with what can go wrong with them.
class TestApertium : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogueCodes_data();
    void catalogueCodes();
    void modesFromTheDataFolder();
    void missingPairNamesThePackage_data();
    void missingPairNamesThePackage();
    void stagesAllFlushOnNul();
    void streamFormat_data();
    void streamFormat();

    void translatesWithTheRealPipeline();
    void sameAsTheApertiumProgram();
    void linesApartKeepTheirBreaks_data();
    void linesApartKeepTheirBreaks();
    void pipelineStartedOnceAndKept();
    void oddTextCannotWedgeIt_data();
    void oddTextCannotWedgeIt();
    void deadPipelineFailsThePartAndRestarts();
    void stuckPipelineIsKilledAfterTheTimeout();
    void idlePipelineCloses();
    void missingProgramFailsWithReason();
};

void TestApertium::catalogueCodes_data()
{
    QTest::addColumn<QString>("apertium");
    QTest::addColumn<QString>("catalogue");
    QTest::newRow("three letters") << u"eng"_s << u"en"_s;
    QTest::newRow("two letters") << u"es"_s << u"es"_s;
    QTest::newRow("variant") << u"pt_BR"_s << u"pt"_s;
    QTest::newRow("long variant") << u"cat_valencia_uni"_s << u"ca"_s;
    QTest::newRow("bokmal") << u"nob"_s << u"no"_s;
    QTest::newRow("hebrew") << u"heb"_s << u"iw"_s;
    QTest::newRow("not in the catalogue") << u"frp"_s << QString();
}

void TestApertium::catalogueCodes()
{
    QFETCH(QString, apertium);
    QFETCH(QString, catalogue);
    QCOMPARE(TApertiumModes::CatalogueCode(apertium), catalogue);
    if (!catalogue.isEmpty())
        QVERIFY(TApertiumModes::ApertiumCodes(catalogue).contains(apertium.section(u'_', 0, 0)));
}

void TestApertium::modesFromTheDataFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"modes"_s));
    WriteMode(dir.path(), u"spa-cat_valencia"_s);
    WriteMode(dir.path(), u"spa-cat"_s);
    WriteMode(dir.path(), u"es-pt_BR"_s);
    WriteMode(dir.path(), u"eng-spa-tagger"_s); // a debugging mode, not a direction
    WriteMode(dir.path(), u"eco-es-fr"_s);
    qputenv("APERTIUM_DATADIR", dir.path().toUtf8());
    const TApertiumModes modes(TApertiumModes::DataDir());
    qunsetenv("APERTIUM_DATADIR");

    QCOMPARE(modes.Modes().size(), 3);
    const QList<TEnginePair> pairs = modes.Pairs();
    QCOMPARE(pairs.size(), 2);
    QVERIFY(pairs.contains(TEnginePair {u"es"_s, u"ca"_s}));
    QVERIFY(pairs.contains(TEnginePair {u"es"_s, u"pt"_s}));
    QCOMPARE(modes.Find(u"es"_s, u"ca"_s)->Name, u"spa-cat"_s); // the one without a variant
    QCOMPARE(modes.Find(u"es"_s, u"pt"_s)->Name, u"es-pt_BR"_s); // a variant when it is all there is
    QVERIFY(!modes.Find(u"ca"_s, u"es"_s));
}

void TestApertium::missingPairNamesThePackage_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("dst");
    QTest::addColumn<QString>("words");
    QTest::newRow("packaged") << u"en"_s << u"gl"_s << u"(Debian package apertium-en-gl)"_s;
    QTest::newRow("other way round") << u"is"_s << u"sv"_s << u"(Debian package apertium-isl-swe)"_s;
    QTest::newRow("not packaged") << u"en"_s << u"ja"_s << u"from en to ja on this computer"_s;
    QTest::newRow("detect") << u"auto"_s << u"es"_s << u"cannot detect"_s;
}

void TestApertium::missingPairNamesThePackage()
{
    QFETCH(QString, src);
    QFETCH(QString, dst);
    QFETCH(QString, words);
    TApertiumBackend backend;
    const QString refusal = backend.RefusePair(src, dst);
    QVERIFY2(refusal.contains(words), qPrintable(refusal));
    QVERIFY(backend.RefusePair(u"en"_s, u"es"_s).isEmpty());

    // Refused at once, without starting anything.
    const quint64 request = backend.Translate(u"Hello"_s, src, dst);
    const auto answer = Wait(&backend, request);
    QVERIFY(answer);
    QCOMPARE(answer->Failure, refusal);
    QVERIFY(backend.Pipelines().isEmpty());
}

void TestApertium::stagesAllFlushOnNul()
{
    const auto mode = TApertiumModes().Find(u"en"_s, u"es"_s);
    QVERIFY(mode);
    const auto stages = TApertiumModes::Stages(mode->File);
    QVERIFY(stages && stages->size() > 3);
    for (const QStringList &stage : *stages) {
        QCOMPARE(stage.value(1), u"-z"_s);
        QVERIFY(!stage.join(u' ').contains(u'$'));
        QVERIFY(!stage.join(u' ').contains(u'\''));
    }
    QCOMPARE(stages->first().first(), u"lt-proc"_s);
}

void TestApertium::streamFormat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("stream");
    QTest::newRow("plain") << u"a dog"_s << QByteArray("a dog.[]");
    QTest::newRow("reserved") << u"[x]^$/@<>{}\\"_s << QByteArray("\\[x\\]\\^\\$\\/\\@\\<\\>\\{\\}\\\\.[]");
    QTest::newRow("blanks") << u"a\tb  c\nd"_s << QByteArray("a[\t]b[  ]c[\n]d.[]");
    QTest::newRow("paragraph") << u"a\n\nb\n"_s << QByteArray("a.[][\n\n]b.[][\n]");
    QTest::newRow("leading") << u"  a"_s << QByteArray("[  ]a.[]");
    QTest::newRow("tilde") << u"a~b"_s << QByteArray("a[~]b.[]");
    QTest::newRow("nul") << u"a\0b"_s << QByteArray("ab.[]");
}

void TestApertium::streamFormat()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, stream);
    QCOMPARE(TApertiumPipeline::EncodeText(text), stream);
    QCOMPARE(TApertiumPipeline::DecodeText(stream), QString(text).remove(QChar(0)));
}

void TestApertium::translatesWithTheRealPipeline()
{
    TApertiumBackend backend;
    const quint64 request = backend.Translate(u"Hello world.\n\nThe dog is big.\n"_s, u"en"_s, u"es"_s);
    const auto answer = Wait(&backend, request);
    QVERIFY(answer);
    QCOMPARE(answer->Failure, QString());
    QCOMPARE(answer->Translation, u"Hola Mundo.\n\nEl perro es grande.\n"_s);
}

void TestApertium::sameAsTheApertiumProgram()
{
    const QString text = u"The cat sat on the mat.\nIt was a sunny day, and the children were playing.\n\n"
                         u"We will go to the market tomorrow; do you want to come?\n"
                         u"Prices: 10 $ [not 12] for <three> apples & oranges.\n"_s;
    TApertiumBackend backend;
    const auto answer = Wait(&backend, backend.Translate(text, u"en"_s, u"es"_s));
    QVERIFY(answer);
    QCOMPARE(answer->Translation, ApertiumProgram(u"eng-spa"_s, text));
}

void TestApertium::linesApartKeepTheirBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("translation");
    // Together, "Open" and "file" would come back as "Lima abierta".
    QTest::newRow("CR LF") << u"Open\r\nfile\r\n"_s << u"Abierto\r\nLima\r\n"_s;
    QTest::newRow("blank lines and ends") << u" \nOpen \n\n\tfile"_s << u" \nAbierto \n\n\tLima"_s;
    QTest::newRow("one line") << u"Open\r\n"_s << u"Abierto\r\n"_s;
    QTest::newRow("blanks only") << u"\r\n \r\n"_s << u"\r\n \r\n"_s;
}

void TestApertium::linesApartKeepTheirBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, translation);
    TApertiumBackend backend;
    const auto answer = Wait(&backend, backend.TranslateLines(text, u"en"_s, u"es"_s));
    QVERIFY(answer);
    QCOMPARE(answer->Failure, QString());
    QCOMPARE(answer->Translation, translation);
}

void TestApertium::pipelineStartedOnceAndKept()
{
    TApertiumBackend backend;
    QSignalSpy answers(&backend, &TTranslationBackend::pieceFinished);
    QList<quint64> requests;
    for (const QString &text : {u"One dog."_s, u"Two cats."_s, u"Three birds."_s})
        requests.append(backend.Translate(text, u"en"_s, u"es"_s));
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 3, 60000);
    QStringList translations;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        QCOMPARE(answers.at(i).at(0).toULongLong(), requests.at(i)); // in the order they were given
        translations.append(answers.at(i).at(1).toString());
    }
    QCOMPARE(translations, (QStringList {u"Un perro."_s, u"Dos gatos."_s, u"Tres pájaros."_s}));
    QCOMPARE(backend.Pipelines().size(), 1);
    TApertiumPipeline *pipeline = backend.Pipelines().first();
    QVERIFY(pipeline->IsRunning());
    const QList<qint64> ids = pipeline->ProcessIds();
    QVERIFY(Wait(&backend, backend.Translate(u"Four."_s, u"en"_s, u"es"_s)));
    QCOMPARE(pipeline->ProcessIds(), ids);
    QCOMPARE(pipeline->StartCount(), 1);
    QVERIFY(pipeline->MemoryBytes() > 0);

    // Another direction has a pipeline of its own.
    const auto catalan = Wait(&backend, backend.Translate(u"The house."_s, u"en"_s, u"ca"_s));
    QVERIFY(catalan);
    QCOMPARE(catalan->Translation, u"La casa."_s);
    QCOMPARE(backend.Pipelines().size(), 2);
}

void TestApertium::oddTextCannotWedgeIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("nul inside") << u"The dog\0 is big."_s;
    QTest::newRow("nul only") << QString(3, QChar(0));
    QTest::newRow("lone surrogate") << u"The dog "_s + QChar(0xD800) + u" is big."_s;
    QTest::newRow("invalid utf-8") << QString::fromUtf8("The dog \xff\xfe is big.");
    QTest::newRow("control characters") << u"The \x01\x02 dog."_s;
}

void TestApertium::oddTextCannotWedgeIt()
{
    QFETCH(QString, text);
    TApertiumBackend backend;
    backend.SetTimeoutMs(30000);
    const auto odd = Wait(&backend, backend.Translate(text, u"en"_s, u"es"_s));
    QVERIFY(odd);
    QVERIFY(!odd->Translation.contains(QChar(0)));
    // The text after it gets its own translation, not the rest of the odd one.
    const auto next = Wait(&backend, backend.Translate(u"The house."_s, u"en"_s, u"es"_s));
    QVERIFY(next);
    QCOMPARE(next->Translation, u"La casa."_s);
    QCOMPARE(backend.Pipelines().first()->StartCount(), 1);
}

void TestApertium::deadPipelineFailsThePartAndRestarts()
{
    TApertiumBackend backend;
    QVERIFY(Wait(&backend, backend.Translate(u"Start."_s, u"en"_s, u"es"_s)));
    TApertiumPipeline *pipeline = backend.Pipelines().first();
    const quint64 inFlight = backend.Translate(u"The dog."_s, u"en"_s, u"es"_s);
    ::kill(pid_t(pipeline->ProcessIds().at(2)), SIGKILL);
    const auto failed = Wait(&backend, inFlight);
    QVERIFY(failed);
    QVERIFY2(failed->Failure.contains(u"apertium eng-spa stopped"_s), qPrintable(failed->Failure));

    const auto next = Wait(&backend, backend.Translate(u"The house."_s, u"en"_s, u"es"_s));
    QVERIFY(next);
    QCOMPARE(next->Translation, u"La casa."_s);
    QCOMPARE(pipeline->StartCount(), 2);
}

void TestApertium::stuckPipelineIsKilledAfterTheTimeout()
{
    // A program that reads and never answers.
    TApertiumPipeline pipeline(u"stuck"_s, {{u"sleep"_s, u"1000"_s}});
    pipeline.SetTimeoutMs(500);
    const quint64 first = pipeline.Translate(u"a"_s);
    const quint64 second = pipeline.Translate(u"b"_s);
    const QList<qint64> ids = pipeline.ProcessIds();
    const auto answer = Wait(&pipeline, first, 20000);
    QVERIFY(answer);
    QVERIFY2(answer->Failure.contains(u"did not answer within 0.5 s"_s), qPrintable(answer->Failure));
    QVERIFY(!QFile::exists(u"/proc/%1/cmdline"_s.arg(ids.first())) || pipeline.ProcessIds() != ids);
    // The text behind it went to a new pipeline, bound by the same time-out.
    QCOMPARE(pipeline.StartCount(), 2);
    QVERIFY(Wait(&pipeline, second, 20000));
    QVERIFY(!pipeline.IsRunning());
}

void TestApertium::idlePipelineCloses()
{
    TApertiumBackend backend;
    backend.SetIdleMs(300);
    QVERIFY(Wait(&backend, backend.Translate(u"One."_s, u"en"_s, u"es"_s)));
    TApertiumPipeline *pipeline = backend.Pipelines().first();
    QSignalSpy closed(pipeline, &TApertiumPipeline::closed);
    QVERIFY(closed.wait(10000));
    QVERIFY(!pipeline->IsRunning());
    QCOMPARE(pipeline->MemoryBytes(), 0);
    const auto again = Wait(&backend, backend.Translate(u"The house."_s, u"en"_s, u"es"_s));
    QVERIFY(again);
    QCOMPARE(again->Translation, u"La casa."_s);
    QCOMPARE(pipeline->StartCount(), 2);
}

void TestApertium::missingProgramFailsWithReason()
{
    TApertiumPipeline pipeline(u"gone"_s, {{u"no-such-apertium-program"_s}});
    const auto answer = Wait(&pipeline, pipeline.Translate(u"a"_s));
    QVERIFY(answer);
    QVERIFY2(
        answer->Failure.contains(u"no-such-apertium-program was not found"_s), qPrintable(answer->Failure));
}

QTEST_GUILESS_MAIN(TestApertium)
#include "tst_Apertium.moc"
