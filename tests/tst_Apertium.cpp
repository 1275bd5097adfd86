/*
 * Checks Apertium translation from the mode files up to finished answers. The pure parts are
 * tested by tables: language codes, mode files in a temporary folder, the stream encoding and the
 * case of a line's start. The rest starts real programs and watches them through process ids,
 * start counts and failure texts. A request is a number returned by Translate, and its answer
 * comes later in a signal carrying that number, so the tests hand the number to Wait, which runs
 * the event loop until the answer is there. Expected Spanish and Catalan words depend on the
 * language data installed on the computer.
 */
#include "apertium/ApertiumBackend.h"
#include "apertium/ApertiumModes.h"
#include "apertium/ApertiumPipeline.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// One answer as the signals carry it. An empty Failure means success; that no answer came in time
// is told by the empty optional around this struct.
struct TAnswer
{
    QString Translation;
    QString Failure;
};

// Waits for one request's answer.
template<typename TSource>
std::optional<TAnswer> Wait(TSource *source, quint64 request, int timeoutMs = 60000)
{
    // The handlers below write into this local, so the connection must not outlive the call.
    // Translate has already run when Wait connects, so this works only because answers are emitted
    // later, from the event loop, and not inside Translate.
    std::optional<TAnswer> answer;
    QMetaObject::Connection connection;
    // The two kinds of source answer through signals of different classes. With if constexpr only
    // the branch for TSource is compiled; an ordinary if would need both connections to fit the
    // one type.
    if constexpr (std::is_same_v<TSource, TApertiumPipeline>) {
        connection = QObject::connect(source, &TApertiumPipeline::finished, source,
            [&](quint64 id, const QString &translation, const QString &failure) {
                // Other requests of the same source may be answered during this wait; their
                // answers are passed over.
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
    // The source usually lives on and may answer again, and the handler would then write to a
    // local that is gone. After a time-out the optional is still empty, which callers catch with
    // QVERIFY.
    QObject::disconnect(connection);
    return answer;
}

// What the apertium program itself makes of a text, by default without
// marks of unknown words, as the pipelines translate.
QString ApertiumProgram(const QString &pair, const QString &text, bool markUnknown = false)
{
    // The reference that backend answers are compared with, so it takes the whole text in one run.
    // Closing the write channel gives the program its end of input; without it the program would
    // go on waiting for more text and the wait would run to its 120 seconds.
    QProcess apertium;
    apertium.start(u"apertium"_s, markUnknown ? QStringList {pair} : QStringList {u"-u"_s, pair});
    apertium.write(text.toUtf8());
    apertium.closeWriteChannel();
    apertium.waitForFinished(120000);
    return QString::fromUtf8(apertium.readAllStandardOutput());
}

// Writes one mode file under the folder's modes subfolder, which the caller must have made, since
// QFile creates no folders. A failing QVERIFY here records the failure and leaves this function
// only, not the test that called it.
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
    // Qt Test runs these slots in the order declared, and takes a slot named with _data as the
    // table of the test of the same name, which then runs once for each row. Rename the two
    // together, or the test loses its rows.
    void catalogueCodes_data();
    void catalogueCodes();
    void modesFromTheDataFolder();
    void missingPairNamesThePackage_data();
    void missingPairNamesThePackage();
    void stagesAllFlushOnNul();
    void streamFormat_data();
    void streamFormat();

    // From here on the tests start real programs. Those that go through the backend need the
    // directions en to es and, for two of them, en to ca to be installed.
    void translatesWithTheRealPipeline();
    void sameAsTheApertiumProgram();
    void linesApartKeepTheirBreaks_data();
    void linesApartKeepTheirBreaks();
    void noWordCrossesALineBreak_data();
    void noWordCrossesALineBreak();
    void lowerCaseStartKept_data();
    void lowerCaseStartKept();
    void unknownWordsMarkedOnlyWhenAsked_data();
    void unknownWordsMarkedOnlyWhenAsked();
    void endlessAnswerIsCutOff();
    void programsEndWithThePipeline_data();
    void programsEndWithThePipeline();
    void pipelineStartedOnceAndKept();
    void oddTextCannotWedgeIt_data();
    void oddTextCannotWedgeIt();
    void deadPipelineFailsThePartAndRestarts();
    void stuckPipelineIsKilledAfterTheTimeout();
    void idlePipelineCloses();
    void missingProgramFailsWithReason();
};

// An empty catalogue code stands for a language the catalogue does not have. A variant counts as
// its language: pt_BR gives pt, and cat_valencia_uni gives ca.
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
    // The way back yields language codes without variants, so only the part before the first
    // underscore is looked for: for cat_valencia_uni, cat must be among the codes of ca. With no
    // catalogue code there is no way back to check.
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
    // The folder is looked up while the variable is set, and the variable is removed before the
    // first check: a failing check returns at once, and later tests would then look for their
    // modes in a deleted folder.
    qputenv("APERTIUM_DATADIR", dir.path().toUtf8());
    const TApertiumModes modes(TApertiumModes::DataDir());
    qunsetenv("APERTIUM_DATADIR");

    // Of the five files, the two names with more than one hyphen are no directions. The three left
    // make two pairs, as spa-cat and spa-cat_valencia both lead from es to ca.
    QCOMPARE(modes.Modes().size(), 3);
    const QList<TEnginePair> pairs = modes.Pairs();
    QCOMPARE(pairs.size(), 2);
    QVERIFY(pairs.contains(TEnginePair {u"es"_s, u"ca"_s}));
    QVERIFY(pairs.contains(TEnginePair {u"es"_s, u"pt"_s}));
    QCOMPARE(modes.Find(u"es"_s, u"ca"_s)->Name, u"spa-cat"_s); // the one without a variant
    QCOMPARE(modes.Find(u"es"_s, u"pt"_s)->Name, u"es-pt_BR"_s); // a variant when it is all there is
    // A mode works one way only: spa-cat says nothing about ca to es.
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
    // An empty refusal means that the pair can be translated, as the check on en to es below
    // expects.
    const QString refusal = backend.RefusePair(src, dst);
    QVERIFY2(refusal.contains(words), qPrintable(refusal));
    QVERIFY(backend.RefusePair(u"en"_s, u"es"_s).isEmpty());

    // Refused at once, without starting anything.
    const quint64 request = backend.Translate(u"Hello"_s, src, dst);
    // A refused pair still gets a request number, and the refusal comes as an ordinary failed
    // answer, so callers need no second path for it.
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
        // With -z a program flushes its output at each NUL. One stage without it would hold back
        // the end of a text in its buffer, and a pipeline kept running between texts would never
        // finish an answer. value(1) yields an empty string, not an assertion, for a stage without
        // arguments.
        QCOMPARE(stage.value(1), u"-z"_s);
        // Mode files are written for a shell, with parameters such as $1 and quoted paths. The
        // stages are argument lists that no shell will read, so a dollar sign or quote left in
        // them would reach the program as it stands.
        QVERIFY(!stage.join(u' ').contains(u'$'));
        QVERIFY(!stage.join(u' ').contains(u'\''));
    }
    QCOMPARE(stages->first().first(), u"lt-proc"_s);
}

void TestApertium::streamFormat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("stream");
    // The stream ends with a full stop and an empty bracket pair, which mark the end of a sentence
    // and are taken out again by decoding.
    QTest::newRow("plain") << u"a dog"_s << QByteArray("a dog.[]");
    QTest::newRow("reserved") << u"[x]^$/@<>{}\\"_s << QByteArray("\\[x\\]\\^\\$\\/\\@\\<\\>\\{\\}\\\\.[]");
    // A single space between words stays bare, as in the first row; a tab, a run of spaces or a
    // line break is wrapped in brackets, which the programs pass on untouched.
    QTest::newRow("blanks") << u"a\tb  c\nd"_s << QByteArray("a[\t]b[  ]c[\n]d.[]");
    // A blank line ends the sentence before it, and so does a break at the end of the text, while
    // the single break inside the row above does not.
    QTest::newRow("paragraph") << u"a\n\nb\n"_s << QByteArray("a.[][\n\n]b.[][\n]");
    QTest::newRow("leading") << u"  a"_s << QByteArray("[  ]a.[]");
    QTest::newRow("tilde") << u"a~b"_s << QByteArray("a[~]b.[]");
    // The _s literal keeps the NUL, because its length is known at compile time. In the stream a
    // NUL would end the text early, so it is dropped.
    QTest::newRow("nul") << u"a\0b"_s << QByteArray("ab.[]");
}

void TestApertium::streamFormat()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, stream);
    QCOMPARE(TApertiumPipeline::EncodeText(text), stream);
    // Decoding must give the source back exactly, except for the NULs, which are lost on the way
    // in.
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
    // Each line ends a sentence here. The program gets the text whole and the backend line by
    // line, so the two can agree only where no sentence runs over a break. The last line brings in
    // characters that the stream format reserves.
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
    QTest::newRow("CR LF") << u"Open\r\nfile\r\n"_s << u"Abierto\r\nlima\r\n"_s;
    // Blanks around the words belong to the layout: the space before the first break, the one
    // after Open and the tab before file come back in place, and only the two words are
    // translated, each alone.
    QTest::newRow("blank lines and ends") << u" \nOpen \n\n\tfile"_s << u" \nAbierto \n\n\tlima"_s;
    QTest::newRow("one line") << u"Open\r\n"_s << u"Abierto\r\n"_s;
    // With no words in it the text comes back as it was, as a success and not as a failure.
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

void TestApertium::noWordCrossesALineBreak_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("translation");
    // As one text, "only" goes after "end": "El fin\núnico de la carretera".
    QTest::newRow("adjective before a break")
        << u"The only\nend of the road\n"_s << u"El único\nfin de la carretera\n"_s;
    // As one text, "file" goes before "Open": "Lima\nabierta".
    QTest::newRow("verb before a break") << u"Open\nfile"_s << u"Abierto\nlima"_s;
    // The break counts as one whatever its form: both carriage returns and the empty line come
    // back between the same two halves.
    QTest::newRow("CR LF and a blank line")
        << u"The only\r\n\r\nend of the road"_s << u"El único\r\n\r\nfin de la carretera"_s;
}

// A text's lines come back on their lines: each goes through as a text of
// its own, whatever the words on either side of a break.
void TestApertium::noWordCrossesALineBreak()
{
    QFETCH(QString, text);
    QFETCH(QString, translation);
    TApertiumBackend backend;
    const auto answer = Wait(&backend, backend.Translate(text, u"en"_s, u"es"_s));
    QVERIFY(answer);
    QCOMPARE(answer->Failure, QString());
    QCOMPARE(answer->Translation, translation);
}

void TestApertium::lowerCaseStartKept_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("kept");
    // The source starts in lower case, so the capital O of the translation is lowered; the
    // capitals further on stay.
    QTest::newRow("mid-sentence") << u"or the ABI"_s << u"O el ABI"_s << u"o el ABI"_s;
    QTest::newRow("sentence start") << u"The dog"_s << u"El perro"_s << u"El perro"_s;
    // A first word all in capitals is left alone, as lowering one letter would turn ABI into aBI.
    QTest::newRow("capitals") << u"abi rules"_s << u"ABI reglas"_s << u"ABI reglas"_s;
    // The first letter is compared, not the first character: brackets here, and the star of an
    // unknown word below, are stepped over. A digit is not, so the row with 3 dogs keeps its
    // Perros.
    QTest::newRow("punctuation first") << u"(or not)"_s << u"(O no)"_s << u"(o no)"_s;
    QTest::newRow("marked unknown word") << u"blorf is"_s << u"*Blorf es"_s << u"*blorf es"_s;
    QTest::newRow("number first") << u"3 dogs"_s << u"3 Perros"_s << u"3 Perros"_s;
    QTest::newRow("no letters") << u"..."_s << u"..."_s << u"..."_s;
}

// Apertium capitalises the start of whatever it is given; a line that starts
// in lower case is the middle of a sentence, and stays in lower case.
void TestApertium::lowerCaseStartKept()
{
    QFETCH(QString, source);
    QFETCH(QString, translation);
    QFETCH(QString, kept);
    QCOMPARE(TApertiumPipeline::KeepLowerStart(source, translation), kept);

    // The part below does not depend on the row, so it runs for one row only. It shows that the
    // rule is applied to each line: both lines start in lower case, and both translations do too.
    if (QTest::currentDataTag() != QByteArray("mid-sentence"))
        return;
    TApertiumBackend backend;
    const auto answer = Wait(&backend, backend.Translate(u"or the channel\nthe end."_s, u"en"_s, u"es"_s));
    QVERIFY(answer);
    QCOMPARE(answer->Translation, u"o el canal\nel fin."_s);
}

void TestApertium::unknownWordsMarkedOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("mark");
    // The option of the generating lt-proc decides: -n leaves out the star before an unknown word,
    // -g keeps it.
    QTest::addColumn<QString>("generator");
    QTest::newRow("left out") << false << u"-n"_s;
    QTest::newRow("kept") << true << u"-g"_s;
}

// As apertium -u does, unless the marks are asked for: then as apertium.
void TestApertium::unknownWordsMarkedOnlyWhenAsked()
{
    QFETCH(bool, mark);
    QFETCH(QString, generator);
    const auto mode = TApertiumModes().Find(u"en"_s, u"es"_s);
    QVERIFY(mode);
    const auto stages = TApertiumModes::Stages(mode->File, mark);
    QVERIFY(stages);
    // The generator is the last stage but one. Its first three words are compared and the data
    // file after them is left out, since its path differs between computers.
    QCOMPARE(stages->at(stages->size() - 2).mid(0, 3), (QStringList {u"lt-proc"_s, u"-z"_s, generator}));

    // The made-up word is what gets a star; the dictionaries would leave nothing to tell the two
    // settings apart without it.
    const QString text = u"The blorf is big.\nWhere is the channel?\n"_s;
    TApertiumBackend backend;
    backend.SetMarkUnknown(mark);
    const auto answer = Wait(&backend, backend.Translate(text, u"en"_s, u"es"_s));
    QVERIFY(answer);
    QCOMPARE(answer->Translation, ApertiumProgram(u"eng-spa"_s, text, mark));
    QCOMPARE(answer->Translation.contains(u'*'), mark);

    // Changed on a running pipeline, the next text goes through the other
    // programs.
    backend.SetMarkUnknown(!mark);
    const auto other = Wait(&backend, backend.Translate(text, u"en"_s, u"es"_s));
    QVERIFY(other);
    QCOMPARE(other->Translation, ApertiumProgram(u"eng-spa"_s, text, !mark));
    // One start for the first text and one for the changed setting: the same pipeline object is
    // kept and its programs are replaced.
    QCOMPARE(backend.Pipelines().first()->StartCount(), 2);
}

// A program that writes without ever ending its answer is cut off at the
// bound of a web reply, and the next text goes through a new pipeline.
void TestApertium::endlessAnswerIsCutOff()
{
    // yes repeats its argument without end and never writes the NUL that would close an answer, so
    // only the size limit can stop it.
    TApertiumPipeline pipeline(u"endless"_s, {{u"yes"_s, u"endless answer"_s}});
    const quint64 first = pipeline.Translate(u"a"_s);
    const quint64 second = pipeline.Translate(u"b"_s);
    const auto answer = Wait(&pipeline, first);
    QVERIFY(answer);
    QCOMPARE(answer->Translation, QString());
    QVERIFY2(answer->Failure.contains(u"larger than 32 MB"_s), qPrintable(answer->Failure));
    // The second text was already waiting, so its new start has been made by the time the first
    // failure is seen. It then fails by itself, with a limit counted afresh.
    QCOMPARE(pipeline.StartCount(), 2);
    const auto next = Wait(&pipeline, second);
    QVERIFY(next);
    QVERIFY2(next->Failure.contains(u"larger than 32 MB"_s), qPrintable(next->Failure));
}

void TestApertium::programsEndWithThePipeline_data()
{
    QTest::addColumn<bool>("stuck");
    QTest::newRow("idle") << false;
    QTest::newRow("never reading its input") << true;
}

// The programs are gone with their backend, ended or killed within a
// bound, and Qt has nothing to say about processes left running.
void TestApertium::programsEndWithThePipeline()
{
    QFETCH(bool, stuck);
    // QProcess prints this warning when it is destroyed with its program still running; here it
    // fails the test.
    QTest::failOnWarning(QRegularExpression(u"Destroyed while process"_s));
    QList<qint64> ids;
    if (stuck) {
        // sleep never reads its input, so closing that input does not end it and the pipeline has
        // to kill it. The pipeline is destroyed at the end of this block, before the ids are
        // checked.
        auto pipeline =
            std::make_unique<TApertiumPipeline>(u"stuck"_s, QList<QStringList> {{u"sleep"_s, u"1000"_s}});
        pipeline->Translate(u"a"_s);
        ids = pipeline->ProcessIds();
    } else {
        auto backend = std::make_unique<TApertiumBackend>();
        QVERIFY(Wait(backend.get(), backend->Translate(u"One."_s, u"en"_s, u"es"_s)));
        // This direction is prepared but gets no text, so ending a pipeline that was never used is
        // covered as well.
        backend->Prepare(u"en"_s, u"ca"_s);
        for (const TApertiumPipeline *pipeline : backend->Pipelines())
            ids += pipeline->ProcessIds();
        // A pipeline killed and started again leaves its old programs too.
        backend->Pipelines().first()->SetStages(
            *TApertiumModes::Stages(TApertiumModes().Find(u"en"_s, u"es"_s)->File, true));
        QVERIFY(Wait(backend.get(), backend->Translate(u"Two."_s, u"en"_s, u"es"_s)));
        for (const TApertiumPipeline *pipeline : backend->Pipelines())
            ids += pipeline->ProcessIds();
    }
    // Without ids the loop below would pass with nothing checked. A program that has ended but has
    // not been waited for keeps its entry in /proc, so the loop also proves that the programs were
    // reaped.
    QVERIFY(!ids.isEmpty());
    for (const qint64 id : std::as_const(ids))
        QVERIFY2(!QFile::exists(u"/proc/%1"_s.arg(id)), qPrintable(u"program %1 still there"_s.arg(id)));
}

void TestApertium::pipelineStartedOnceAndKept()
{
    TApertiumBackend backend;
    QSignalSpy answers(&backend, &TTranslationBackend::pieceFinished);
    QList<quint64> requests;
    // The three texts are handed over without waiting for answers, so the later ones have to queue
    // behind the first.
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
    // Equal ids together with a start count of 1 show that the fourth text went through the very
    // same programs.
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
    // Once the NULs are dropped nothing is left to translate, yet the request must still be
    // answered.
    QTest::newRow("nul only") << QString(3, QChar(0));
    QTest::newRow("lone surrogate") << u"The dog "_s + QChar(0xD800) + u" is big."_s;
    // fromUtf8 puts replacement characters in place of the invalid bytes, so those are what the
    // pipeline gets.
    QTest::newRow("invalid utf-8") << QString::fromUtf8("The dog \xff\xfe is big.");
    QTest::newRow("control characters") << u"The \x01\x02 dog."_s;
}

void TestApertium::oddTextCannotWedgeIt()
{
    QFETCH(QString, text);
    TApertiumBackend backend;
    // Shorter than the 60 seconds of Wait, so a pipeline that hangs reports its own failure before
    // the test gives up on it.
    backend.SetTimeoutMs(30000);
    const auto odd = Wait(&backend, backend.Translate(text, u"en"_s, u"es"_s));
    QVERIFY(odd);
    // Whether the odd text succeeds is left open; it has to be answered, and without a NUL in the
    // result.
    QVERIFY(!odd->Translation.contains(QChar(0)));
    // The text after it gets its own translation, not the rest of the odd one.
    const auto next = Wait(&backend, backend.Translate(u"The house."_s, u"en"_s, u"es"_s));
    QVERIFY(next);
    QCOMPARE(next->Translation, u"La casa."_s);
    // Still the first start: the odd text neither ended the programs nor ran into the time-out,
    // which would have meant a new pipeline.
    QCOMPARE(backend.Pipelines().first()->StartCount(), 1);
}

void TestApertium::deadPipelineFailsThePartAndRestarts()
{
    TApertiumBackend backend;
    // A first text makes sure that the programs are running and have ids before one of them is
    // killed.
    QVERIFY(Wait(&backend, backend.Translate(u"Start."_s, u"en"_s, u"es"_s)));
    TApertiumPipeline *pipeline = backend.Pipelines().first();
    // No events are handled between this call and the kill, so the answer cannot be delivered
    // first. The third program is killed, one inside the chain, to show that the loss of any
    // single stage is noticed and not just that of the last.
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
    // The limit appears in the failure text in seconds, so 500 ms is looked for as 0.5 s.
    pipeline.SetTimeoutMs(500);
    const quint64 first = pipeline.Translate(u"a"_s);
    const quint64 second = pipeline.Translate(u"b"_s);
    // Taken before the event loop runs, so these are the ids of the first start, to be compared
    // after the restart.
    const QList<qint64> ids = pipeline.ProcessIds();
    const auto answer = Wait(&pipeline, first, 20000);
    QVERIFY(answer);
    QVERIFY2(answer->Failure.contains(u"did not answer within 0.5 s"_s), qPrintable(answer->Failure));
    QVERIFY(!QFile::exists(u"/proc/%1/cmdline"_s.arg(ids.first())) || pipeline.ProcessIds() != ids);
    // The text behind it went to a new pipeline, bound by the same time-out.
    QCOMPARE(pipeline.StartCount(), 2);
    QVERIFY(Wait(&pipeline, second, 20000));
    // The second text has timed out too and nothing waits behind it, so no third start is made.
    QVERIFY(!pipeline.IsRunning());
}

void TestApertium::idlePipelineCloses()
{
    TApertiumBackend backend;
    backend.SetIdleMs(300);
    QVERIFY(Wait(&backend, backend.Translate(u"One."_s, u"en"_s, u"es"_s)));
    TApertiumPipeline *pipeline = backend.Pipelines().first();
    // The spy has to be in place before the event loop runs again, or the 300 ms could pass and
    // the signal be missed.
    QSignalSpy closed(pipeline, &TApertiumPipeline::closed);
    QVERIFY(closed.wait(10000));
    QVERIFY(!pipeline->IsRunning());
    QCOMPARE(pipeline->MemoryBytes(), 0);
    // Closing ends the programs but keeps the pipeline object, so the pointer taken above stays
    // valid and the next text starts it a second time.
    const auto again = Wait(&backend, backend.Translate(u"The house."_s, u"en"_s, u"es"_s));
    QVERIFY(again);
    QCOMPARE(again->Translation, u"La casa."_s);
    QCOMPARE(pipeline->StartCount(), 2);
}

void TestApertium::missingProgramFailsWithReason()
{
    // A program that cannot be started is reported through the same signal as any other failure,
    // and the text names the missing program, not just the pipeline.
    TApertiumPipeline pipeline(u"gone"_s, {{u"no-such-apertium-program"_s}});
    const auto answer = Wait(&pipeline, pipeline.Translate(u"a"_s));
    QVERIFY(answer);
    QVERIFY2(
        answer->Failure.contains(u"no-such-apertium-program was not found"_s), qPrintable(answer->Failure));
}

// The tests need an event loop for signals, timers and processes but no windows, so a
// QCoreApplication is enough and no display is required.
QTEST_GUILESS_MAIN(TestApertium)
#include "tst_Apertium.moc"
