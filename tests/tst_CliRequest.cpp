/*
 * Checks how the arguments of quillory-cli are read into a TCliRequest, by calling
 * ParseCliRequest() in the test's own process. Two tables cover which action a command line leads
 * to and which message a wrong one gets; the other tests look at the fields of one request at a
 * time. Nothing is translated and no file is opened here, so names such as a.txt need not exist.
 * Problems come back in separate fields, ParseError, Error and AddressError, and the tests check
 * that each lands in the right one.
 */
#include "cli/CliRequest.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Lets QTest::addColumn() and QFETCH carry the enum in a QVariant. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(TCliAction)

namespace {

// The program's name goes first, where argv[0] would be, so the rows list only the arguments after
// it.
TCliRequest Parse(const QStringList &arguments)
{
    return ParseCliRequest(QStringList {u"quillory-cli"_s} + arguments);
}

} // namespace

// quillory-cli's arguments read into one request, without running it.
class TestCliRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests; otherwise the application would go by the name of the test
    // program.
    void initTestCase();
    void action_data();
    void action();
    void error_data();
    void error();
    void serviceOptions();
    void listingLeavesTheAddressToTheEngine();
    void sheet();
    void html();
};

void TestCliRequest::initTestCase()
{
    QCoreApplication::setApplicationName(u"quillory-cli"_s);
}

void TestCliRequest::action_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<TCliAction>("action");

    // Rows that translate start from this pair, and rows without it show which actions ask for no
    // languages.
    const QStringList pair {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s};
    // With no files named the action is the same as with files; the text is then read from
    // standard input.
    QTest::newRow("standard input") << pair << TCliAction::TranslateText;
    QTest::newRow("files") << pair + QStringList {u"a.txt"_s, u"b.rtf"_s} << TCliAction::TranslateText;
    QTest::newRow("html") << pair + QStringList {u"--html"_s, u"a.html"_s} << TCliAction::TranslateHtml;
    QTest::newRow("sheet") << pair
            + QStringList {u"--sheet"_s, u"b.ods"_s, u"--worksheet"_s, u"S"_s, u"--rows"_s, u"2"_s}
                           << TCliAction::TranslateSheet;
    QTest::newRow("list without a pair") << QStringList {u"--list-languages"_s} << TCliAction::ListLanguages;
    // --help wins even though another action stands before it.
    QTest::newRow("help before all") << QStringList {u"--show-hide"_s, u"--help"_s} << TCliAction::Help;
    QTest::newRow("version") << QStringList {u"--version"_s} << TCliAction::Version;
    // Four options share this action, so the column does not tell which of them was given.
    QTest::newRow("show-hide without a pair") << QStringList {u"--show-hide"_s} << TCliAction::InstanceAction;
    QTest::newRow("translate in the running program")
        << QStringList {u"--translate"_s} << TCliAction::InstanceAction;
    QTest::newRow("translate the selection")
        << QStringList {u"--translate-selection"_s} << TCliAction::InstanceAction;
    QTest::newRow("replace the selection")
        << QStringList {u"--replace-selection"_s} << TCliAction::InstanceAction;
}

void TestCliRequest::action()
{
    QFETCH(QStringList, args);
    QFETCH(TCliAction, action);
    const TCliRequest request = Parse(args);
    // Both messages are compared before the action, so a refused command line shows its reason and
    // not just a wrong action.
    QCOMPARE(request.ParseError, QString());
    QCOMPARE(request.Error, QString());
    QCOMPARE(request.Action, action);
}

// Clashing actions are reported in ParseError and everything else in Error. Each row fills one
// column and leaves the other empty, and error() compares both, so a message in the wrong field
// fails too.
void TestCliRequest::error_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("parseError");
    QTest::addColumn<QString>("error");

    const QStringList pair {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s};
    QTest::newRow("two actions at once") << QStringList {u"--show-hide"_s, u"--translate"_s}
                                         << u"--show-hide and --translate go one at a time"_s << QString();
    // --show-hide and --translate alone are named as a pair, as in the row above; once a selection
    // action takes part, the message lists all four.
    QTest::newRow("a selection action and another")
        << QStringList {u"--translate"_s, u"--replace-selection"_s}
        << u"--show-hide, --translate, --translate-selection and --replace-selection go one at a time"_s
        << QString();
    QTest::newRow("missing --to") << QStringList {u"--from"_s, u"en"_s} << QString()
                                  << u"both --from and --to need a language code"_s;
    // The "&" and "=" would start a further key in a request's query, so the code is refused for
    // its characters.
    QTest::newRow("code that would add a query key") << QStringList {u"--from"_s, u"en"_s, u"--to"_s,
        u"de&x=y"_s} << QString() << u"a language code holds only letters, digits, '-' and '_'"_s;
    // This code passes the check of characters and fails only at the catalogue, hence another
    // message.
    QTest::newRow("code not in the catalogue") << QStringList {u"--from"_s, u"en"_s, u"--to"_s,
        u"xx"_s} << QString() << u"unknown language code \"xx\"; --list-languages lists them"_s;
    // As a source "auto" is accepted, which serviceOptions() relies on.
    QTest::newRow("auto as destination") << QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"auto"_s}
                                         << QString() << u"\"auto\" can only be the source language"_s;
    QTest::newRow("unknown engine")
        << pair + QStringList {u"--engine"_s, u"babel"_s} << QString()
        << u"unknown engine \"babel\": expected web, apertium, apy or libretranslate"_s;
    // The pair is missing here as well, but the engine is looked at first, so its message is the
    // one given.
    QTest::newRow("engine before the pair")
        << QStringList {u"--engine"_s, u"babel"_s} << QString()
        << u"unknown engine \"babel\": expected web, apertium, apy or libretranslate"_s;
    QTest::newRow("two keys") << pair + QStringList {u"--api-key"_s, u"k"_s, u"--api-key-file"_s, u"f"_s}
                              << QString() << u"--api-key and --api-key-file go one at a time"_s;
    // 0 lies just below the range of 1 to 6, as 1025 in the next row lies just above 1 to 1024.
    QTest::newRow("no jobs") << pair + QStringList {u"--jobs"_s, u"0"_s} << QString()
                             << u"--jobs: invalid number \"0\": expected a whole number from 1 to 6"_s;
    QTest::newRow("max-input too large")
        << pair + QStringList {u"--max-input"_s, u"1025"_s} << QString()
        << u"invalid --max-input \"1025\": expected megabytes from 1 to 1024"_s;
    QTest::newRow("sheet without a selection")
        << pair + QStringList {u"--sheet"_s, u"b.ods"_s, u"--worksheet"_s, u"S"_s} << QString()
        << u"--sheet takes a workbook, --worksheet and one of --columns or --rows, and no other files"_s;
    // Both --sheet and --html are wrong together, and the message of --sheet is the one that comes
    // out.
    QTest::newRow("sheet and html")
        << pair
            + QStringList {u"--sheet"_s, u"b.ods"_s, u"--worksheet"_s, u"S"_s, u"--rows"_s, u"2"_s,
                u"--html"_s, u"a.html"_s}
        << QString()
        << u"--sheet takes a workbook, --worksheet and one of --columns or --rows, and no other files"_s;
    QTest::newRow("output without html") << pair + QStringList {u"-o"_s, u"out.html"_s} << QString()
                                         << u"-o goes with --html, and --html takes no other files"_s;
    // The same message serves for -o without --html and for further files next to --html.
    QTest::newRow("html and files") << pair + QStringList {u"--html"_s, u"a.html"_s, u"b.txt"_s} << QString()
                                    << u"-o goes with --html, and --html takes no other files"_s;
}

void TestCliRequest::error()
{
    QFETCH(QStringList, args);
    QFETCH(QString, parseError);
    QFETCH(QString, error);
    const TCliRequest request = Parse(args);
    QCOMPARE(request.ParseError, parseError);
    QCOMPARE(request.Error, error);
}

void TestCliRequest::serviceOptions()
{
    const TCliRequest request = Parse({u"--from"_s, u"auto"_s, u"--to"_s, u"de"_s, u"--service"_s,
        u"http://127.0.0.1:8080"_s, u"--timeout"_s, u"5000"_s, u"--retries"_s, u"0"_s, u"--jobs"_s, u"2"_s,
        u"--engine"_s, u"apy"_s, u"--api-key"_s, u"k"_s, u"--no-fallback"_s, u"--mark-unknown"_s,
        u"--verbose"_s, u"--max-input"_s, u"2"_s});
    QCOMPARE(request.Error, QString());
    QCOMPARE(request.From, u"auto"_s);
    QCOMPARE(request.To, u"de"_s);
    QVERIFY(request.Address.has_value());
    // These fields are optional, and an empty optional is not equal to any value, so each line
    // checks both that the option was taken and what it holds.
    QVERIFY(request.TimeoutMs == 5000);
    // Zero is a value like any other: asking for no retries differs from not giving the option,
    // which leaves the field empty.
    QVERIFY(request.Retries == 0);
    QVERIFY(request.Parallel == 2);
    QVERIFY(request.Engine == TEngineKind::Apy);
    QVERIFY(request.ApiKey == u"k"_s);
    QVERIFY(request.NoFallback);
    QVERIFY(request.MarkUnknown);
    QVERIFY(request.Verbose);
    QCOMPARE(request.MaxInputMb, 2);

    // What the arguments leave out is left to the stored settings.
    const TCliRequest bare = Parse({u"--from"_s, u"en"_s, u"--to"_s, u"de"_s});
    QVERIFY(
        !bare.Address && !bare.TimeoutMs && !bare.Retries && !bare.Parallel && !bare.Engine && !bare.ApiKey);
    // This one has no empty state; without the option it already holds the default.
    QCOMPARE(bare.MaxInputMb, DefaultMaxInputMb);
}

// The web service's list needs no server, so a bad --service is said only
// when the engine turns out to need it.
void TestCliRequest::listingLeavesTheAddressToTheEngine()
{
    const TCliRequest request = Parse({u"--list-languages"_s, u"--service"_s, u"example.com"_s});
    QCOMPARE(request.Action, TCliAction::ListLanguages);
    QCOMPARE(request.Error, QString());
    // The complaint is kept aside in AddressError while Error stays empty, so the listing can go
    // ahead.
    QVERIFY(!request.AddressError.isEmpty());

    const TCliRequest translating =
        Parse({u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--service"_s, u"example.com"_s});
    // With a pair to translate the same address does stop the request, and the very same text
    // moves into Error.
    QCOMPARE(translating.Error, request.AddressError);
}

void TestCliRequest::sheet()
{
    const TCliRequest request = Parse({u"--from"_s, u"en"_s, u"--to"_s, u"fr"_s, u"--sheet"_s, u"b.ods"_s,
        u"--worksheet"_s, u"Notes"_s, u"--columns"_s, u"B,D"_s, u"--comments"_s, u"--backup"_s});
    QCOMPARE(request.Action, TCliAction::TranslateSheet);
    QCOMPARE(request.Sheet.Book, u"b.ods"_s);
    QCOMPARE(request.Sheet.Worksheet, u"Notes"_s);
    // One Selection field serves both options, and Rows tells how to read it: false for --columns,
    // true for --rows. The text is kept as typed, since "B,D" can be checked only against a
    // workbook.
    QVERIFY(!request.Sheet.Rows);
    QCOMPARE(request.Sheet.Selection, u"B,D"_s);
    QVERIFY(request.Sheet.AsComment);
    QVERIFY(request.Sheet.Backup);
    // The pair is handed to the sheet's own options as well.
    QCOMPARE(request.Sheet.From, u"en"_s);
    QCOMPARE(request.Sheet.To, u"fr"_s);
}

void TestCliRequest::html()
{
    const TCliRequest request =
        Parse({u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--html"_s, u"a.html"_s, u"-o"_s, u"b.html"_s});
    QCOMPARE(request.Action, TCliAction::TranslateHtml);
    QCOMPARE(request.Html, u"a.html"_s);
    QCOMPARE(request.Output, u"b.html"_s);
}

QTEST_GUILESS_MAIN(TestCliRequest)
#include "tst_CliRequest.moc"
