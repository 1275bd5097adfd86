/*
 * Follows the text of an HTML document out to a translator and back. CollectRuns() lists the runs
 * of text in the tree, RunsText() joins them one per line, MapTranslatedLines() hands each line of
 * the answer to the run at the same position, and WriteBackRuns() puts the results into the tree.
 * The earlier tests take these steps by hand, in that order; the later ones let
 * TDocumentTranslation do it through a controller, with the loopback service or Apertium behind
 * it. The position in the list is the one link between a run and its translation, so much here
 * checks that lines cannot shift.
 */
#include "document/DocumentTranslation.h"
#include "document/HtmlDocument.h"
#include "engine/TranslationController.h"
#include "support/DocumentFixture.h"
#include "support/TestService.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Document translation: which runs a document gives, how translations go
// back into it, and a whole document through the loopback service.
class TestDocumentTranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compactText();
    void addFlattensAndTrims();
    // A slot ending in _data fills the table of rows for the slot of the same name, which then
    // runs once per row.
    void collectRuns_data();
    void collectRuns();
    void writeBack_data();
    void writeBack();
    void linesMappedByPosition_data();
    void linesMappedByPosition();
    void pieceWrittenWhereItWasCollected();
    void deepDocument();
    void textInAndOut_data();
    void textInAndOut();
    void throughTheService_data();
    void throughTheService();
    void titleAndLanguage_data();
    void titleAndLanguage();
    void throughApertium_data();
    void throughApertium();
    void manualComesBackWhole_data();
    void manualComesBackWhole();
    void nothingToTranslateFinishesLater();
    void busyControllerRefuses();
};

// The runs as "kind:text", in list order.
static QStringList Runs(const TTransList &list)
{
    // In the rows below kind 0 is the whole text of an element, 1 a piece of text that shares its
    // element with child nodes, and 2 the value of an input.
    QStringList out;
    for (qsizetype i = 0; i < list.Count(); ++i)
        out.append(QString::number(list.Items(i).Kind) + u':' + list.Items(i).SrcText);
    return out;
}

// Tabs and line breaks are removed, not replaced, so "b" and "c" join up. With true the plain
// spaces go as well, while the no-break space stays.
void TestDocumentTranslation::compactText()
{
    QCOMPARE(CompactText(u"\ta b\r\nc\n"_s, false), u"a bc"_s);
    QCOMPARE(CompactText(u"\ta b\r\nc\n\u00a0"_s, true), u"abc\u00a0"_s);
}

// A run must stay on one line: a line break inside it would take up two lines in RunsText() and
// shift the translation of every run after it.
void TestDocumentTranslation::addFlattensAndTrims()
{
    TTransList list;
    // Text of nothing but blanks adds no run.
    list.Add(nullptr, u" \r\n\t "_s, 0);
    QCOMPARE(list.Count(), 0);
    // Control characters and spaces are trimmed at both ends, and CR LF, a lone CR and a lone LF
    // each become one space, which gives "a b c d". The 3 is the slot, kept as it was passed.
    list.Add(nullptr, u"\x01 a\r\nb\rc\nd \x1f"_s, 1, 3);
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.Items(0).SrcText, u"a b c d"_s);
    QCOMPARE(list.Items(0).Slot, 3);
    QVERIFY(list.Items(0).DstText.isEmpty());
    list.Delete(0);
    QCOMPARE(list.Count(), 0);
}

void TestDocumentTranslation::collectRuns_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("runs");
    // The body itself can be the element whose whole text is a run; the line break in it becomes a
    // space.
    QTest::newRow("body text only") << u"Just text\nhere"_s << QStringList {u"0:Just text here"_s};
    // The child comes first, then the pieces of its parent from left to right.
    QTest::newRow("text around a child")
        << u"<p>Hello <b>world</b> again</p>"_s << QStringList {u"0:world"_s, u"1:Hello"_s, u"1:again"_s};
    // The space between the two paragraphs gives no run, and neither does the div around them.
    QTest::newRow("only child text") << u"<div><p>one</p> <p>two</p></div>"_s
                                     << QStringList {u"0:one"_s, u"0:two"_s};
    // The empty value gives no run. A hidden input's value is collected like that of a button.
    QTest::newRow("inputs")
        << u"<input type=submit value=Send><input value=\"\"><input type=hidden value=h>"_s
        << QStringList {u"2:Send"_s, u"2:h"_s};
    // The entity is decoded and the comment skipped, so "Fish & chips" is one piece; the line
    // break element ends it and "and" starts another.
    QTest::newRow("pieces as a reader sees them")
        << u"<p>Fish &amp; <!--x-->chips<br>and <i>peas</i></p>"_s
        << QStringList {u"0:peas"_s, u"1:Fish & chips"_s, u"1:and"_s};
    // An element's pieces follow once its children are done: "c" from the innermost, then "b",
    // then "a" and "d" of the div.
    QTest::newRow("depth first") << u"<div>a<p>b<i>c</i></p>d</div>"_s
                                 << QStringList {u"0:c"_s, u"1:b"_s, u"1:a"_s, u"1:d"_s};
    // "Hi" is a piece, not a whole text, because the script beside it counts as a child even
    // though it gives no run.
    QTest::newRow("scripts and styles left out")
        << u"<p>Hi<script>alert('x')</script><style>p{color:red}</style></p><script>var a;</script>"_s
        << QStringList {u"1:Hi"_s};
    QTest::newRow("templates left out")
        << u"<template><p>t</p></template><p>x</p>"_s << QStringList {u"0:x"_s};
    // The attribute's value is compared without regard to case, and it covers everything inside
    // the element: the paragraph within the div is left out too.
    QTest::newRow("translate=no left out")
        << u"<p>Use <code translate=no>ls -l</code> here</p><div translate=\"NO\"><p>kept</p></div>"_s
        << QStringList {u"1:Use"_s, u"1:here"_s};
    // The second paragraph has nothing but such elements and the spaces between them, so it gives
    // no run.
    QTest::newRow("code, kbd, samp, var and pre left out")
        << u"<p>Copy it to <code>/bin</code> now</p><pre>make all</pre>"
           "<p><kbd>Ctrl</kbd> <samp>ok</samp> <var>n</var></p><p>Press <kbd><kbd>Enter</kbd></kbd></p>"_s
        << QStringList {u"1:Copy it to"_s, u"1:now"_s, u"1:Press"_s};
    // An element without text or an input value has nothing to send, and the list stays empty.
    QTest::newRow("empty elements") << u"<p> </p><div><br></div>"_s << QStringList {};
}

void TestDocumentTranslation::collectRuns()
{
    QFETCH(QString, body);
    QFETCH(QStringList, runs);
    THtmlDocument doc(body);
    TTransList list;
    CollectRuns(list, doc.Body());
    QCOMPARE(Runs(list), runs);
    // Builds the expected text from the same rows: mid(2) cuts off the kind and its colon, and CR
    // LF follows every run, the last one included. "0:world" thus becomes the line "world".
    QString sent;
    for (const QString &run : std::as_const(runs))
        sent += run.mid(2) + u"\r\n"_s;
    QCOMPARE(RunsText(list), sent);
}

void TestDocumentTranslation::writeBack_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("translated");
    QTest::newRow("body text only") << u"Just text"_s << u"JUST TEXT"_s;
    QTest::newRow("text around a child")
        << u"<p>Hello <b>world</b> again</p>"_s << u"<p>HELLO <b>WORLD</b> AGAIN</p>"_s;
    // The value comes back in quotes although the source had none.
    QTest::newRow("inputs") << u"<input value=Send>"_s << u"<input value=\"SEND\">"_s;
    // The ampersand was decoded for sending and is escaped again on the way back.
    QTest::newRow("entities in pieces")
        << u"<p>Fish &amp; chips<br>x</p>"_s << u"<p>FISH &amp; CHIPS<br>X</p>"_s;
    // The piece lies on both sides of the comment. Its whole translation goes before the comment,
    // which is kept, and the two spaces that met there are sent as one.
    QTest::newRow("a comment in a piece")
        << u"<p>one <!-- note --> two<br>x</p>"_s << u"<p>ONE TWO<!-- note --><br>X</p>"_s;
    QTest::newRow("line breaks inside a piece")
        << u"<p>one\n\ttwo<b>b</b></p>"_s << u"<p>ONE TWO<b>B</b></p>"_s;
    // The script's text is written out as it was, with its "less than" sign unescaped.
    QTest::newRow("scripts untouched")
        << u"<p>Hi<script>if (a<b) go();</script></p>"_s << u"<p>HI<script>if (a<b) go();</script></p>"_s;
}

// Upper case stands in for a translation: it changes each run but keeps the number of lines, so
// the mapping is exact.
void TestDocumentTranslation::writeBack()
{
    QFETCH(QString, body);
    QFETCH(QString, translated);
    THtmlDocument doc(body);
    TTransList list;
    CollectRuns(list, doc.Body());
    MapTranslatedLines(list, RunsText(list).toUpper());
    WriteBackRuns(list);
    QCOMPARE(doc.Body()->InnerHtml(), translated);
}

// What happens when the answer does not have exactly one line per run, here with three runs.
void TestDocumentTranslation::linesMappedByPosition_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("translated");
    QTest::newRow("one line each") << u"A\r\nB\r\nC\r\n"_s << u"<p>A</p><p>B</p><p>C</p>"_s;
    // A run that gets no line keeps its source text.
    QTest::newRow("fewer lines") << u"A\nB"_s << u"<p>A</p><p>B</p><p>c</p>"_s;
    // CR, the Unicode line separator and CR LF each end a line; the surplus D and E are dropped.
    QTest::newRow("more lines") << u"A\rB\u2028C\r\nD\r\nE\r\n"_s << u"<p>A</p><p>B</p><p>C</p>"_s;
    // A blank line still takes its place: the second run keeps "b" and C goes to the third, not to
    // the second.
    QTest::newRow("blank line keeps the source") << u"A\r\n \r\nC\r\n"_s << u"<p>A</p><p>b</p><p>C</p>"_s;
    QTest::newRow("nothing back") << QString() << u"<p>a</p><p>b</p><p>c</p>"_s;
}

void TestDocumentTranslation::linesMappedByPosition()
{
    QFETCH(QString, translation);
    QFETCH(QString, translated);
    // Three paragraphs give three runs in reading order, so the result shows directly which line
    // went where.
    THtmlDocument doc(u"<p>a</p><p>b</p><p>c</p>"_s);
    TTransList list;
    CollectRuns(list, doc.Body());
    MapTranslatedLines(list, translation);
    WriteBackRuns(list);
    QCOMPARE(doc.Body()->InnerHtml(), translated);
}

void TestDocumentTranslation::pieceWrittenWhereItWasCollected()
{
    // The piece's text also stands in an attribute and in a child before
    // it; only the piece itself changes.
    THtmlDocument doc(u"<p class=\"intro\"><a href=\"intro\">intro</a> intro <b>x</b> intro</p>"_s);
    TTransList list;
    CollectRuns(list, doc.Body());
    // The link's text comes first, then the bold "x", then the two pieces of the paragraph, which
    // have the same text and differ only in where they stand. The extra parentheses keep the macro
    // from splitting the list at its commas.
    QCOMPARE(Runs(list), (QStringList {u"0:intro"_s, u"0:x"_s, u"1:intro"_s, u"1:intro"_s}));
    // Set by hand instead of by MapTranslatedLines(). Run 1 gets no translation, so "x" stays as
    // it is.
    list.Items(0).DstText = u"LINK"_s;
    list.Items(2).DstText = u"FIRST"_s;
    list.Items(3).DstText = u"LAST"_s;
    WriteBackRuns(list);
    QCOMPARE(
        doc.Body()->InnerHtml(), u"<p class=\"intro\"><a href=\"intro\">LINK</a> FIRST <b>x</b> LAST</p>"_s);
}

void TestDocumentTranslation::deepDocument()
{
    // Deeper than markup parses to: the tree is built node by node.
    constexpr int depth = 10000;
    THtmlDocument doc(u"<body></body>"_s);
    THtmlNode *parent = doc.Body();
    for (int i = 0; i < depth; ++i) {
        // AppendChild() takes ownership and returns the node in its new place, which becomes the
        // parent for the next round.
        THtmlNode *div =
            parent->AppendChild(std::make_unique<THtmlNode>(THtmlNode::TKind::Element, u"div"_s));
        // Each div holds its own "x" ahead of the next div, so every level adds one run.
        auto text = std::make_unique<THtmlNode>(THtmlNode::TKind::Text);
        text->SetData(u"x"_s);
        div->AppendChild(std::move(text));
        parent = div;
    }
    TTransList list;
    CollectRuns(list, doc.Body());
    QCOMPARE(list.Count(), depth);
    // The innermost div is collected first. It alone has no child element, so its text is a whole
    // text while the others are pieces.
    QCOMPARE(list.Items(0).Kind, quint8(TTransData::WholeText));
    MapTranslatedLines(list, RunsText(list).toUpper());
    WriteBackRuns(list);
    // One capital X per level: each run was written back once and none was lost on the way down.
    QCOMPARE(doc.Body()->InnerText().count(u'X'), depth);
}

void TestDocumentTranslation::textInAndOut_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("translated");
    // Sent as a reader sees it, with the angle brackets and the ampersand decoded. The same
    // characters in the answer are escaped on the way back.
    QTest::newRow("entities decoded on the way out")
        << u"<p>Use &lt;tag&gt; &amp; more <b>x</b></p>"_s << QStringList {u"x"_s, u"Use <tag> & more"_s}
        << u"X\r\nNimm <tag> & mehr\r\n"_s << u"<p>Nimm &lt;tag&gt; &amp; mehr <b>X</b></p>"_s;
    // The three answer lines go to the span, the piece before it and the piece after it. Tags in
    // them, even a closing one that would end the paragraph, are written as text.
    QTest::newRow("markup in a piece's translation stays text")
        << u"<p>include <span>bzlib.h</span> first</p>"_s
        << QStringList {u"bzlib.h"_s, u"include"_s, u"first"_s}
        << u"<bzlib.h>\r\n#include <b>\r\nzuerst</p><script>x()</script>\r\n"_s
        << u"<p>#include &lt;b&gt; <span>&lt;bzlib.h&gt;</span> zuerst&lt;/p&gt;&lt;script&gt;x()&lt;/script&gt;</p>"_s;
    // An entity in the answer is plain text too, so its ampersand is escaped once more.
    QTest::newRow("markup in a whole text's translation stays text")
        << u"<h1>Title</h1>"_s << QStringList {u"Title"_s} << u"<i>&amp;</i>TITLE\r\n"_s
        << u"<h1>&lt;i&gt;&amp;amp;&lt;/i&gt;TITLE</h1>"_s;
    // Inside an attribute the quote and the ampersand are escaped, while the angle brackets stay
    // as they are.
    QTest::newRow("an input's value") << u"<input value=\"a &amp; b\">"_s << QStringList {u"a & b"_s}
                                      << u"\"<x> & y\r\n"_s << u"<input value=\"&quot;<x> &amp; y\">"_s;
}

void TestDocumentTranslation::textInAndOut()
{
    QFETCH(QString, body);
    QFETCH(QStringList, sent);
    QFETCH(QString, translation);
    QFETCH(QString, translated);
    THtmlDocument doc(body);
    TTransList list;
    CollectRuns(list, doc.Body());
    QStringList texts;
    for (qsizetype i = 0; i < list.Count(); ++i)
        texts.append(list.Items(i).SrcText);
    QCOMPARE(texts, sent);
    // Taken before the write-back, for comparison with the tree read from the finished markup.
    const QString before = ElementTree(*doc.Root());
    MapTranslatedLines(list, translation);
    WriteBackRuns(list);
    QCOMPARE(doc.Body()->InnerHtml(), translated);
    // What the translation holds never adds or removes an element.
    QCOMPARE(ElementTree(*THtmlDocument(doc.Serialize()).Root()), before);
}

void TestDocumentTranslation::throughTheService_data()
{
    QTest::addColumn<TTestService::TMode>("mode");
    QTest::addColumn<QString>("translated");
    QTest::newRow("echoing") << TTestService::TMode::Normal
                             << u"<p>HELLO <b>WORLD</b> AGAIN</p><input value=\"GO\"><script>x</script>"_s;
    // How the public mode's mark looks once written into the document as text: its tags and its
    // ampersand are escaped.
    const QString mark = u"&lt;i&gt;&amp;amp;&lt;/i&gt;"_s;
    // The string parts are joined before arg() runs, which then fills in the mark at all three
    // places. The input has the mark written out, because angle brackets are not escaped in an
    // attribute.
    QTest::newRow("public") << TTestService::TMode::Public
                            << u"<p>%1HELLO <b>%1WORLD</b> %1AGAIN</p><input value=\"<i>&amp;amp;</i>GO\">"
                               "<script>x</script>"_s.arg(mark);
}

void TestDocumentTranslation::throughTheService()
{
    QFETCH(TTestService::TMode, mode);
    QFETCH(QString, translated);
    TTestService service;
    service.SetMode(mode);
    TTranslationController controller;
    TServiceSettings settings;
    settings.Address = service.Address();
    settings.TimeoutMs = 5000;
    controller.ApplySettings(settings);

    THtmlDocument doc(u"<html><head><title>t</title></head><body><p>Hello <b>world</b> again</p>"
                      "<input value=Go><script>x</script></body></html>"_s);
    TDocumentTranslation translation(&doc);
    // Set up before the translation starts, so the signal cannot be missed.
    QSignalSpy finished(&translation, &TDocumentTranslation::finished);
    QVERIFY(translation.TranslateDocument(&controller, u"en"_s, u"de"_s));
    QVERIFY(finished.wait(10000));
    // All runs in one text, one per line, the title's first.
    QCOMPARE(service.RequestTexts(), QList<QString> {u"t\r\nworld\r\nHello\r\nagain\r\nGo\r\n"_s});
    // The five short runs fit into one request.
    QCOMPARE(translation.RequestCount(), 1);
    QCOMPARE(translation.FailedCount(), 0);
    QCOMPARE(doc.Body()->InnerHtml(), translated);
    // The title is the first run. Its translation depends on the mode, so it is compared with the
    // run and not with a fixed text.
    QCOMPARE(doc.Head()->FindElement(u"title")->InnerText(), translation.TransList().Items(0).DstText);
}

void TestDocumentTranslation::titleAndLanguage_data()
{
    QTest::addColumn<TTestService::TMode>("mode");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("translated");
    const QString page =
        u"<html lang=\"en\"><head><title>Hello</title></head><body><p>world</p></body></html>"_s;
    QTest::newRow("translated")
        << TTestService::TMode::Normal << page
        << u"<html lang=\"de\"><head><title>HELLO</title></head><body><p>WORLD</p></body></html>"_s;
    // The existing xml:lang is changed and a lang attribute is added beside it.
    QTest::newRow("xml:lang too")
        << TTestService::TMode::Normal << u"<html xml:lang=\"en\"><title>Hello</title><p>world</p>"_s
        << u"<html xml:lang=\"de\" lang=\"de\"><head><title>HELLO</title></head><body><p>WORLD</p></body></html>"_s;
    // A title that is left out keeps its text, but the document's language changes because the
    // body was translated.
    QTest::newRow("title left out")
        << TTestService::TMode::Normal << u"<title translate=no>Hello</title><p>world</p>"_s
        << u"<html lang=\"de\"><head><title translate=\"no\">Hello</title></head><body><p>WORLD</p></body></html>"_s;
    // Nothing came back: the document still says what it is in.
    QTest::newRow("not translated") << TTestService::TMode::NotFound << page << page;
}

// The title is translated with the body, and the document then says it is
// in the destination language.
void TestDocumentTranslation::titleAndLanguage()
{
    QFETCH(TTestService::TMode, mode);
    QFETCH(QString, html);
    QFETCH(QString, translated);
    TTestService service;
    service.SetMode(mode);
    TTranslationController controller;
    TServiceSettings settings;
    settings.Address = service.Address();
    settings.TimeoutMs = 5000;
    // Without retries the row in which the service finds nothing ends with the first refusal. The
    // finished signal is expected in that case too.
    settings.Retries = 0;
    controller.ApplySettings(settings);
    THtmlDocument doc(html);
    TDocumentTranslation translation(&doc);
    QSignalSpy finished(&translation, &TDocumentTranslation::finished);
    QVERIFY(translation.TranslateDocument(&controller, u"en"_s, u"de"_s));
    QVERIFY(finished.wait(10000));
    QCOMPARE(doc.Html(), translated);
}

void TestDocumentTranslation::throughApertium_data()
{
    QTest::addColumn<bool>("markUnknown");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("translated");
    // Each run alone would start with a capital: "O el viejo un".
    QTest::newRow("run starting mid-sentence") << false << u"<p>Use the <em>ABI</em> or the old one.</p>"_s
                                               << u"<p>Uso el <em>ABI</em> o el viejo un.</p>"_s;
    // This row and the next send the same sentence and differ only in the setting: the "#" before
    // "canal" is either removed or kept.
    QTest::newRow("unknown words unmarked")
        << false << u"<p>Where is the station?</p>"_s << u"<p>Dónde es la canal?</p>"_s;
    QTest::newRow("unknown words marked when asked")
        << true << u"<p>Where is the station?</p>"_s << u"<p>Dónde es la #canal?</p>"_s;
    // Translated, "/bin" would become "/Cubo".
    QTest::newRow("code kept") << false << u"<p>Copy it to <code>/bin</code> now.</p>"_s
                               << u"<p>Lo copia a <code>/bin</code> ahora.</p>"_s;
}

// A document through Apertium on this computer.
void TestDocumentTranslation::throughApertium()
{
    QFETCH(bool, markUnknown);
    QFETCH(QString, body);
    QFETCH(QString, translated);
    TTranslationController controller;
    TServiceSettings settings;
    // Chooses the local engine, so no service address is set.
    settings.Engine = TEngineKind::Apertium;
    settings.MarkUnknown = markUnknown;
    controller.ApplySettings(settings);
    THtmlDocument doc(body);
    TDocumentTranslation translation(&doc);
    QSignalSpy finished(&translation, &TDocumentTranslation::finished);
    QVERIFY(translation.TranslateDocument(&controller, u"en"_s, u"es"_s));
    // A generous limit for the local engine; the wait ends as soon as the signal comes.
    QVERIFY(finished.wait(120000));
    QCOMPARE(translation.FailedParts(), 0);
    QCOMPARE(doc.Body()->InnerHtml(), translated);
}

void TestDocumentTranslation::nothingToTranslateFinishesLater()
{
    TTranslationController controller;
    THtmlDocument doc(u"<p> </p>"_s);
    TDocumentTranslation translation(&doc);
    QSignalSpy finished(&translation, &TDocumentTranslation::finished);
    // An empty list of runs is not an error: the call still returns true.
    QVERIFY(translation.TranslateDocument(&controller, u"en"_s, u"de"_s));
    // The signal must not come from inside the call. A caller that connects right after it would
    // otherwise wait for good.
    QCOMPARE(finished.size(), 0);
    QVERIFY(finished.wait(5000));
    QCOMPARE(translation.RequestCount(), 0);
}

void TestDocumentTranslation::busyControllerRefuses()
{
    TTestService service;
    service.SetMode(TTestService::TMode::Slow);
    // The delay keeps the first job running while the second translation is attempted.
    service.SetSlowMs(200);
    TTranslationController controller;
    TServiceSettings settings;
    settings.Address = service.Address();
    controller.ApplySettings(settings);
    TTranslationJob *other = controller.TranslateText(u"busy"_s, u"en"_s, u"de"_s);
    QVERIFY(other);
    THtmlDocument doc(u"<p>a</p>"_s);
    TDocumentTranslation translation(&doc);
    // One controller does one piece of work at a time. The refusal shows in the return value, and
    // the document must stay as it was.
    QVERIFY(!translation.TranslateDocument(&controller, u"en"_s, u"de"_s));
    // Early enough although the job has already started: no event loop has run since, so its
    // answer cannot have been handled yet.
    QSignalSpy done(other, &TTranslationJob::finished);
    QVERIFY(done.wait(5000));
    QCOMPARE(doc.Body()->InnerHtml(), u"<p>a</p>"_s);
}

void TestDocumentTranslation::manualComesBackWhole_data()
{
    QTest::addColumn<TTestService::TMode>("mode");
    QTest::newRow("echoing") << TTestService::TMode::Normal;
    QTest::newRow("public") << TTestService::TMode::Public;
}

// Takes a long, real page through the service, so that its runs have to be spread over many
// requests and put together again.
void TestDocumentTranslation::manualComesBackWhole()
{
    QFETCH(TTestService::TMode, mode);
    QFile file(QStringLiteral(QUILLORY_TEST_DATA "/html/python-policy.html"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString source = QString::fromUtf8(file.readAll());
    TTestService service;
    service.SetMode(mode);
    TTranslationController controller;
    TServiceSettings settings;
    settings.Address = service.Address();
    settings.TimeoutMs = 10000;
    controller.ApplySettings(settings);

    THtmlDocument doc(source);
    // The document says it is in the destination language now.
    const QString tree = ElementTree(*doc.Root()).replace(u"html[lang=en]"_s, u"html[lang=de]"_s);
    TDocumentTranslation translation(&doc);
    QSignalSpy finished(&translation, &TDocumentTranslation::finished);
    QVERIFY(translation.TranslateDocument(&controller, u"en"_s, u"de"_s));
    QVERIFY(finished.wait(120000));
    // These two limits make sure that the page really is large enough to need splitting; with a
    // short one the checks below would prove little.
    QVERIFY(translation.TransList().Count() > 300);
    QVERIFY(translation.RequestCount() > 10);

    // Each run holds its own text, translated or kept, never another's.
    for (qsizetype i = 0; i < translation.TransList().Count(); ++i) {
        // A run may be translated or left as it was, so both sides go through Unmark(), which
        // evens out what the service changes. A difference that remains means that the text came
        // from another run.
        const TTransData &run = translation.TransList().Items(i);
        QVERIFY2(TTestService::Unmark(run.DstText) == TTestService::Unmark(run.SrcText),
            qPrintable(u"run %1: \"%2\" for \"%3\""_s.arg(i).arg(run.DstText, run.SrcText)));
    }
    // The elements are those of the manual, also once written out and read
    // again, and no text is missing.
    const THtmlDocument again(doc.Serialize());
    QCOMPARE(ElementTree(*again.Root()), tree);
    // Spaces are removed on both sides because writing back may change the blanks around a piece;
    // what counts here is the text itself.
    QCOMPARE(TTestService::Unmark(CompactText(again.Body()->InnerText(), true)),
        TTestService::Unmark(CompactText(THtmlDocument(source).Body()->InnerText(), true)));
    // In public mode some parts are expected to fail, yet others carry the mark: a failed part
    // must not stop the rest of the document from being translated.
    if (mode == TTestService::TMode::Public) {
        QVERIFY(translation.FailedParts() > 0);
        QVERIFY(again.Body()->InnerText().contains(TTestService::PublicMark()));
    } else {
        QCOMPARE(translation.FailedParts(), 0);
    }
}

// No widgets are used, so a QCoreApplication is enough; its event loop carries the requests and
// the signals.
QTEST_GUILESS_MAIN(TestDocumentTranslation)
#include "tst_DocumentTranslation.moc"
