/*
 * Checks how bytes and files become text for the source pane and how text is written back to disk.
 * The code-page decoders and the RTF reader are tested on short inputs made in place, while
 * ReadSourceText gets only the path of a fixture file and has to find the format from there. The
 * hostile rows only bound the size of the result, and the saving slots work in temporary folders
 * and compare exact bytes. No slot leaves state for another, so each can run alone.
 */
#include "text/CodePages.h"
#include "text/RtfReader.h"
#include "text/SourceFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Reading files into the source pane and writing panes out.
class TestSourceFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windows1252_data();
    void windows1252();
    void codePages_data();
    void codePages();
    void doubleByteSplitOverCalls();
    void textFiles_data();
    void textFiles();
    void rtfFiles_data();
    void rtfFiles();
    void rtfPieces_data();
    void rtfPieces();
    void hostileRtf_data();
    void hostileRtf();
    void htmlNames_data();
    void htmlNames();
    void missingFiles();
    void savedFormat();
    void saveReplacesWhole();
    void saveFailure();
};

static QString Fixture(const QString &name)
{
    return QStringLiteral(QUILLORY_TEST_DATA) + u'/' + name;
}

void TestSourceFile::windows1252_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("Plain 7-bit") << u"Plain 7-bit"_s;
    QTest::newRow("0x80 is the euro") << QByteArray("\x80") << u"\u20AC"_s;
    QTest::newRow("quotes and dashes") << QByteArray("\x93q\x94 \x96\x97") << u"\u201Cq\u201D \u2013\u2014"_s;
    QTest::newRow("the last of the range") << QByteArray("\x9F") << u"\u0178"_s;
    // Windows-1252 assigns nothing to these five bytes; each becomes the code point of the same
    // number, so 0x81 gives U+0081 and no byte is lost.
    QTest::newRow("unassigned bytes keep their C1 code")
        << QByteArray("\x81\x8D\x8F\x90\x9D") << u"\u0081\u008D\u008F\u0090\u009D"_s;
    QTest::newRow("Latin-1 above 0x9F") << QByteArray("\xA0\xE9\xFF") << u"\u00A0\u00E9\u00FF"_s;
    QTest::newRow("a NUL is a character") << QByteArray("a\0b", 3) << QStringView(u"a\0b", 3).toString();
}

void TestSourceFile::windows1252()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DecodeWindows1252(bytes), text);
    TCodePageDecoder decoder;
    QCOMPARE(decoder.Decode(1252, bytes), text);
    // Page 0 has to give the same as 1252, the fallback that codePages checks with the unknown
    // 77777.
    QCOMPARE(decoder.Decode(0, bytes), text);
}

void TestSourceFile::codePages_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("1251, Cyrillic") << 1251 << QByteArray("\xCF\xF0\xE8") << u"При"_s;
    QTest::newRow("1253, Greek") << 1253 << QByteArray("\xC1\xE2") << u"Αβ"_s;
    QTest::newRow("932, Shift-JIS") << 932 << QByteArray("\x82\xA0\x82\xA2") << u"あい"_s;
    QTest::newRow("unknown page reads as 1252") << 77777 << QByteArray("caf\xE9 \x80") << u"café €"_s;
}

void TestSourceFile::codePages()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    TCodePageDecoder decoder;
    QCOMPARE(decoder.Decode(codePage, bytes), text);
    // Another page in between and back: each page gets its own decoder.
    QCOMPARE(decoder.Decode(1252, QByteArray("\xE9")), u"é"_s);
    QCOMPARE(decoder.Decode(codePage, bytes), text);
}

void TestSourceFile::doubleByteSplitOverCalls()
{
    // RTF writes a double-byte character as two \'hh, which may reach the
    // decoder apart.
    TCodePageDecoder decoder;
    // 0x82 only opens a two-byte character, so nothing comes out yet; the decoder object holds it
    // until 0xA0 completes the pair. A new decoder for each call would lose the character.
    QCOMPARE(decoder.Decode(932, QByteArray("\x82")), QString());
    QCOMPARE(decoder.Decode(932, QByteArray("\xA0")), u"あ"_s);
}

void TestSourceFile::textFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-8 with mark") << u"text/utf8-bom.txt"_s << u"Grüße\r\nzweite Zeile\r\n"_s;
    QTest::newRow("UTF-8 without mark") << u"text/utf8.txt"_s << u"Grüße\r\nzweite Zeile\r\n"_s;
    QTest::newRow("UTF-16 LE") << u"text/utf16le.txt"_s << u"Grüße\r\nzweite Zeile 😀\r\n"_s;
    QTest::newRow("UTF-16 BE") << u"text/utf16be.txt"_s << u"Grüße\r\nzweite Zeile 😀\r\n"_s;
    QTest::newRow("Windows-1252, every byte kept")
        << u"text/windows1252.txt"_s << u"café € 5 “quoted” \u0081\r\nnaïve\r\n"_s;
    // The name does not decide: a .rtf file whose content is no RTF is read as plain text.
    QTest::newRow("plain text in a .rtf file")
        << u"text/plain.rtf"_s << u"just plain text\r\nin a .rtf file\r\n"_s;
}

void TestSourceFile::textFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    const auto text = ReadSourceText(Fixture(file));
    QVERIFY(text.has_value());
    QCOMPARE(*text, expected);
}

void TestSourceFile::rtfFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("Unicode") << u"rtf/unicode.rtf"_s
                             << QStringList {
                                    u"Grüße aus Köln — 日本語のテキスト"_s, u"Ελληνικά και русский"_s};
    QTest::newRow("code-page characters")
        << u"rtf/codepage.rtf"_s << QStringList {u"Café naïve: 5 € and “quotes”"_s, u"Second paragraph"_s};
    // Each cell ends in a tab, the last one too, and each row in a line break, so a row of two
    // cells gives North, tab, South, tab.
    QTest::newRow("table") << u"rtf/table.rtf"_s
                           << QStringList {u"Before the table"_s, u"North\tSouth\t"_s, u"East\tWest\t"_s,
                                  u"After the table"_s};
    QTest::newRow("picture") << u"rtf/picture.rtf"_s
                             << QStringList {
                                    u"Text before the picture"_s, u""_s, u"Text after the picture"_s};
    QTest::newRow("\\'hh in code page 1251")
        << u"rtf/cp1251-handmade.rtf"_s << QStringList {u"Привет, мир"_s};
}

void TestSourceFile::rtfFiles()
{
    QFETCH(QString, file);
    QFETCH(QStringList, lines);
    const auto text = ReadSourceText(Fixture(file));
    QVERIFY(text.has_value());
    // RtfToText gives a bare line feed for a paragraph (see rtfPieces), while ReadSourceText
    // returns CR LF; the last paragraph has its break as well.
    QCOMPARE(*text, lines.join(u"\r\n"_s) + u"\r\n"_s);
}

void TestSourceFile::rtfPieces_data()
{
    QTest::addColumn<QString>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("escaped braces and backslash") << uR"({\rtf1 a\{b\}c\\d})"_s << uR"(a{b}c\d)"_s;
    QTest::newRow("line and tab") << uR"({\rtf1 a\line b\tab c\par})"_s << u"a\nb\tc\n"_s;
    QTest::newRow("\\uc2 skips two") << uR"({\rtf1\uc2 \u8364\'80\'80x})"_s << u"€x"_s;
    QTest::newRow("\\uc0 skips none") << uR"({\rtf1\uc0 \u8364 x})"_s << u"€x"_s;
    QTest::newRow("negative \\u") << uR"({\rtf1 \u-3971?})"_s << QString(QChar(0xF07D));
    QTest::newRow("field result kept, instruction skipped")
        << uR"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})"_s << u"link"_s;
    QTest::newRow("header and info skipped") << uR"({\rtf1{\info{\title T}}{\header H}body})"_s << u"body"_s;
    QTest::newRow("nbsp and dashes") << uR"({\rtf1 a\~b\endash c\emdash})"_s << u"a\u00a0b–c—"_s;
    // One space ends a control word and is dropped. Of the two after \b0 the first goes that way,
    // and the second is the space in "bold x".
    QTest::newRow("control word ends at a space") << uR"({\rtf1\b bold\b0  x})"_s << u"bold x"_s;
}

void TestSourceFile::rtfPieces()
{
    QFETCH(QString, rtf);
    QFETCH(QString, text);
    QVERIFY(IsRtf(rtf));
    QCOMPARE(RtfToText(rtf), text);
}

void TestSourceFile::hostileRtf_data()
{
    QTest::addColumn<QString>("rtf");
    QTest::newRow("unbalanced, too many closing") << uR"({\rtf1 a}}}} b)"_s;
    QTest::newRow("unbalanced, never closed") << uR"({\rtf1 {{{ text)"_s;
    QTest::newRow("truncated escape") << uR"({\rtf1 abc \')"_s;
    QTest::newRow("truncated hex") << uR"({\rtf1 abc \'e)"_s;
    QTest::newRow("backslash at the end") << uR"({\rtf1 abc \)"_s;
    // None of these numbers fits in 32 bits, so the reader has to cope with values it cannot hold.
    QTest::newRow("huge numbers")
        << uR"({\rtf1\uc99999999999999999999 \u99999999999999999999999 x\ansicpg-99999999999 y})"_s;
    QTest::newRow("huge \\bin") << uR"({\rtf1 a\bin999999999999 b})"_s;
    // A reader that called itself for each group could run out of stack at 200000 open braces.
    QTest::newRow("deep nesting") << (u"{\\rtf1 "_s + QString(200000, u'{') + u"x"_s);
    QTest::newRow("long control word") << (u"{\\rtf1 \\"_s + QString(100000, u'a') + u" x}"_s);
    QTest::newRow("unknown code page") << uR"({\rtf1\ansicpg77777 \'e9})"_s;
}

void TestSourceFile::hostileRtf()
{
    QFETCH(QString, rtf);
    const QString text = RtfToText(rtf);
    QVERIFY(text.size() <= rtf.size());
}

void TestSourceFile::htmlNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("html");
    for (const char *yes : {"a.htm", "a.HTML", "a.shtml", "a.xhtml", "a.mhtml", "dir.x/page.Htm"})
        QTest::newRow(yes) << QString::fromLatin1(yes) << true;
    // What counts is the ending after the last dot of the file name, in upper or lower case: html
    // has no dot, and in html.d/file the dot belongs to the folder.
    for (const char *no : {"a.txt", "a.rtf", "html", "html.d/file", "a.ht", "noext"})
        QTest::newRow(no) << QString::fromLatin1(no) << false;
}

void TestSourceFile::htmlNames()
{
    QFETCH(QString, name);
    QFETCH(bool, html);
    QCOMPARE(IsHtmlFileName(name), html);
}

void TestSourceFile::missingFiles()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(!ReadSourceText(dir.filePath(u"none.txt"_s), &error).has_value());
    QVERIFY(!error.isEmpty());
    QVERIFY(!ReadSourceText(dir.path()).has_value()); // a folder is no file
}

void TestSourceFile::savedFormat()
{
    // The saved form is UTF-16 LE with a mark, each line break as CR LF, and one at the end: 2
    // bytes of mark and 7 characters of 2 bytes make 16. The literal is split since \xFE followed
    // directly by a would be read as one longer hex escape.
    QCOMPARE(EncodeSavedText(u"ab\nc"_s),
        QByteArray("\xFF\xFE"
                   "a\0b\0\r\0\n\0c\0\r\0\n\0",
            16));
    QCOMPARE(EncodeSavedText(QString()), QByteArray("\xFF\xFE", 2));
    // Breaks that are CR LF already are not doubled, and a text that ends in one gets no second.
    QCOMPARE(EncodeSavedText(u"x\r\n"_s),
        QByteArray("\xFF\xFE"
                   "x\0\r\0\n\0",
            8));
}

void TestSourceFile::saveReplacesWhole()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(u"out.txt"_s);
    QFile old(name);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // This is far longer than the 12 bytes written next, so any rest of the old content would
    // show.
    old.write(QByteArray(10000, 'x'));
    old.close();
    QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QVERIFY(SaveTextFile(name, u"new"_s));
    QFile saved(name);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), EncodeSavedText(u"new"_s));
    QVERIFY(QFile::permissions(name) & QFileDevice::ReadOther); // the old file's permissions
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {u"out.txt"_s});
}

void TestSourceFile::saveFailure()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(u"missing-folder/out.txt"_s);
    QString error;
    // Saving does not create the missing folder; it has to fail and pass on the system's own
    // reason.
    QVERIFY(!SaveTextFile(name, u"x"_s, &error));
    QVERIFY2(error.contains(u"No such file or directory"_s), qPrintable(error));
    QCOMPARE(FolderOf(u"/a/b/c.txt"_s), u"/a/b/"_s);
}

QTEST_GUILESS_MAIN(TestSourceFile)
#include "tst_SourceFile.moc"
