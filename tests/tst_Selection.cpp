/*
 * Pins down how text such as "A,B-D" or "2,4-7" becomes a list of column or row numbers, how
 * column numbers and letters convert into each other, and which typed keys the filters let
 * through. Numbers start at 1 and columns end at 256, which is IV. Columns and rows treat faulty
 * text differently: the column cases give an empty list where several row cases throw
 * ESelectionError.
 */
#include "spreadsheet/Selection.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Lets the test table store the mode, since its cells are held through Qt's meta-type system.
Q_DECLARE_METATYPE(TSelectionMode)

class TestSelection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columnNames();
    void parse_data();
    void parse();
    void rowLimit();
    void keyFilters_data();
    void keyFilters();
};

void TestSelection::columnNames()
{
    // The old entry shows that the list is replaced: appending would give 257 names with "stale"
    // first.
    QStringList names {u"stale"_s};
    FillColumnNames(names);
    QCOMPARE(names.size(), 256);
    QCOMPARE(names.first(), u"A"_s);
    QCOMPARE(names[25], u"Z"_s);
    // The list counts from 0 and the numbers from 1, so names[26] is column 27. IV is 9 * 26 + 22
    // = 256.
    QCOMPARE(names[26], u"AA"_s);
    QCOMPARE(names[51], u"AZ"_s);
    QCOMPARE(names[52], u"BA"_s);
    QCOMPARE(names.last(), u"IV"_s);

    QCOMPARE(ColumnNumber(u"A"_s), 1);
    QCOMPARE(ColumnNumber(u"aa"_s), 27);
    QCOMPARE(ColumnNumber(u"iv"_s), 256);
    // Text that names no column gives 0, whether it is past IV, has a leading blank or is empty.
    // The opposite direction throws for a number out of range.
    QCOMPARE(ColumnNumber(u"IW"_s), 0);
    QCOMPARE(ColumnNumber(u" A"_s), 0);
    QCOMPARE(ColumnNumber(QString()), 0);
    QCOMPARE(ColumnLetters(1), u"A"_s);
    QCOMPARE(ColumnLetters(256), u"IV"_s);
    QVERIFY_THROWS_EXCEPTION(ESelectionError, ColumnLetters(0));
    QVERIFY_THROWS_EXCEPTION(ESelectionError, ColumnLetters(257));
}

void TestSelection::parse_data()
{
    QTest::addColumn<TSelectionMode>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QList<int>>("expected");

    const auto C = TSelectionMode::Columns;
    const auto R = TSelectionMode::Rows;
    QTest::newRow("A,B-D") << C << u"A,B-D"_s << false << QList<int> {1, 2, 3, 4};
    QTest::newRow("2,4-7") << R << u"2,4-7"_s << false << QList<int> {2, 4, 5, 6, 7};
    QTest::newRow("b-d") << C << u"b-d"_s << false << QList<int> {2, 3, 4};
    QTest::newRow("IV") << C << u"IV"_s << false << QList<int> {256};
    QTest::newRow("IW") << C << u"IW"_s << false << QList<int> {};
    QTest::newRow("ZZ") << C << u"ZZ"_s << false << QList<int> {};
    QTest::newRow("AAA") << C << u"AAA"_s << false << QList<int> {};
    QTest::newRow("A-C-E") << C << u"A-C-E"_s << false << QList<int> {};
    // A second dash is handled differently by mode: rows use the first two numbers and ignore the
    // rest, while "A-C-E" selects nothing.
    QTest::newRow("2-3-4") << R << u"2-3-4"_s << false << QList<int> {2, 3};
    QTest::newRow("columns 5-") << C << u"5-"_s << false << QList<int> {};
    QTest::newRow("columns -5") << C << u"-5"_s << false << QList<int> {};
    QTest::newRow("rows 5-") << R << u"5-"_s << false << QList<int> {};
    QTest::newRow("rows -5") << R << u"-5"_s << false << QList<int> {};
    QTest::newRow("columns empty") << C << QString() << false << QList<int> {};
    // Rows need a number in each item, so empty text and a stray comma throw; columns accept both
    // and select nothing.
    QTest::newRow("rows empty") << R << QString() << true << QList<int> {};
    QTest::newRow("rows 2,4,") << R << u"2,4,"_s << true << QList<int> {};
    QTest::newRow("rows 2,,4") << R << u"2,,4"_s << true << QList<int> {};
    QTest::newRow("C,C") << C << u"C,C"_s << false << QList<int> {3};
    // Numbers keep the order in which they are first named and appear once: D gives 4, then B-E
    // adds 2, 3 and 5 but not 4 again.
    QTest::newRow("D,B-E") << C << u"D,B-E"_s << false << QList<int> {4, 2, 3, 5};
    QTest::newRow("D-B") << C << u"D-B"_s << false << QList<int> {2, 3, 4};
    QTest::newRow("B,A-C") << C << u"B,A-C"_s << false << QList<int> {2, 1, 3};
    // A fraction is cut off at the start of a range, so 2.5 counts as 2, yet the same number on
    // its own throws.
    QTest::newRow("2.5-7") << R << u"2.5-7"_s << false << QList<int> {2, 3, 4, 5, 6, 7};
    QTest::newRow("2.5") << R << u"2.5"_s << true << QList<int> {};
    QTest::newRow("rows 0") << R << u"0"_s << false << QList<int> {};
    QTest::newRow("rows .") << R << u"."_s << true << QList<int> {};
    QTest::newRow("rows 5.") << R << u"5."_s << true << QList<int> {};
    // This is 2 to the power of 32, which would wrap to 0 in 32 bits and pass for the harmless row
    // 0 above; it has to throw instead.
    QTest::newRow("rows beyond 32 bits") << R << u"4294967296"_s << true << QList<int> {};
    QTest::newRow("rows with blanks and sign") << R << u"  7,+3"_s << false << QList<int> {7, 3};
    QTest::newRow("rows trailing blank") << R << u"7 "_s << true << QList<int> {};
    QTest::newRow("rows .5-3") << R << u".5-3"_s << false << QList<int> {};
    QTest::newRow("columns commas only") << C << u",,"_s << false << QList<int> {};
}

void TestSelection::parse()
{
    QFETCH(TSelectionMode, mode);
    QFETCH(QString, text);
    QFETCH(bool, fails);
    QFETCH(QList<int>, expected);
    // The expected list of a failing row is only a filler and is not compared.
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(ESelectionError, ParseSelection(mode, text));
        return;
    }
    QCOMPARE(ParseSelection(mode, text), expected);
}

// A range cannot ask for more rows than the worksheet has.
void TestSelection::rowLimit()
{
    const QList<int> rows = ParseSelection(TSelectionMode::Rows, u"1-999999999"_s);
    QCOMPARE(rows.size(), DefaultRowLimit);
    QCOMPARE(rows.last(), DefaultRowLimit);
    // With a limit of 5, 8-2 is turned round and cut to 2 to 5, 50 is dropped, and 4 is there
    // already.
    QCOMPARE(ParseSelection(TSelectionMode::Rows, u"8-2,50,4"_s, 5), (QList<int> {2, 3, 4, 5}));
    // Both ends lie near the largest 32-bit integer, where a counter that steps past the end would
    // overflow; all of it is above the limit, so nothing is selected.
    QCOMPARE(ParseSelection(TSelectionMode::Rows, u"2147483647-2147483640"_s, 10), QList<int> {});

    TSelectionList list(100);
    list.AddToSelection(5);
    // A range given backwards is added upwards as 3, 4, 6 and 7, leaving out the 5 already
    // present. The 0 and the 101 that follow lie outside 1 to 100 and are ignored without an
    // error.
    list.AddToSelection(7, 3);
    list.AddToSelection(0);
    list.AddToSelection(101);
    QCOMPARE(list.Numbers(), (QList<int> {5, 3, 4, 6, 7}));
    QVERIFY(list.InSelection(6));
    QVERIFY(!list.InSelection(101));
}

void TestSelection::keyFilters_data()
{
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QChar>("column");
    QTest::addColumn<QChar>("row");

    // A null QChar is the answer for a key that is refused. The column filter also raises letters
    // to upper case, so b comes back as B.
    QTest::newRow("backspace") << QChar(8) << QChar(8) << QChar(8);
    QTest::newRow("comma") << QChar(u',') << QChar(u',') << QChar(u',');
    QTest::newRow("dash") << QChar(u'-') << QChar(u'-') << QChar(u'-');
    QTest::newRow("full stop") << QChar(u'.') << QChar(u'.') << QChar(u'.');
    QTest::newRow("lower letter") << QChar(u'b') << QChar(u'B') << QChar();
    QTest::newRow("upper letter") << QChar(u'Z') << QChar(u'Z') << QChar();
    QTest::newRow("digit") << QChar(u'7') << QChar() << QChar(u'7');
    QTest::newRow("blank") << QChar(u' ') << QChar() << QChar();
    QTest::newRow("ctrl+V") << QChar(22) << QChar() << QChar();
    QTest::newRow("umlaut") << QChar(u'ä') << QChar() << QChar();
}

void TestSelection::keyFilters()
{
    QFETCH(QChar, key);
    QFETCH(QChar, column);
    QFETCH(QChar, row);
    QCOMPARE(FilterColumnKey(key), column);
    QCOMPARE(FilterRowKey(key), row);
}

QTEST_GUILESS_MAIN(TestSelection)
#include "tst_Selection.moc"
