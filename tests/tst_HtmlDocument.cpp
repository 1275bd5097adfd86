/*
 * Checks THtmlDocument and its node tree through markup strings: text is parsed, the tree is read
 * or changed, and what InnerHtml, Html, Serialize or InnerText give back is compared with a fixed
 * expectation. A function ending in _data fills a table, and Qt Test runs the function of the same
 * name without that ending once per row. Several tests feed written markup back into the parser,
 * so that parser and writer hold each other to a stable form. The last ones cover the bounds on
 * depth and attributes, with BoundedMarkup working on bytes and LeftOutText putting the counts
 * into words. No state passes from one test to the next.
 */
#include "document/HtmlDocument.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// The work document: parsing as browsers do, writing out by the
// serialisation rules, the rendered text, and markup meant to break it.
class TestHtmlDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots through the meta-object and runs them in the order of declaration.
    // A test function declared outside this section would compile but not run.
    void serialisesBody_data();
    void serialisesBody();
    void wholeDocument();
    void innerText_data();
    void innerText();
    void hiddenElementGivesItsTextContent();
    void elementOperations();
    void innerTextWriteMakesLineBreaks();
    void innerHtmlWriteParsesInContext_data();
    void innerHtmlWriteParsesInContext();
    void inputValue();
    void setCharset_data();
    void setCharset();
    void hostileMarkup_data();
    void hostileMarkup();
    void deepNesting();
    void hugeTextNode();
    void boundedMarkup_data();
    void boundedMarkup();
    void realDocumentsUnbounded_data();
    void realDocumentsUnbounded();
    void leftOutText_data();
    void leftOutText();
};

// A bare fragment will do, since the parser supplies html, head and body. The document is a
// temporary that is gone once the function returns, so a string can be handed out this way but a
// node could not.
static QString BodyOf(const QString &html)
{
    return THtmlDocument(html).Body()->InnerHtml();
}

// The second column is the normal form of the first: lower-case HTML names, attribute values in
// double quotes, and implied or forgotten tags written out. Each expected body must itself be in
// that form, because the test parses it once more and expects no further change.
void TestHtmlDocument::serialisesBody_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("body");
    QTest::newRow("plain") << u"<p>Hello</p>"_s << u"<p>Hello</p>"_s;
    QTest::newRow("tag case, quotes")
        << u"<P CLASS=x Title='a\"b'>t</P>"_s << u"<p class=\"x\" title=\"a&quot;b\">t</p>"_s;
    // The no-break space is read as one character, U+00A0, and has to come out as an entity again;
    // the greater-than sign is escaped too.
    QTest::newRow("escapes") << u"<p>a &amp; b &lt; c &gt; d&nbsp;e</p>"_s
                             << u"<p>a &amp; b &lt; c &gt; d&nbsp;e</p>"_s;
    QTest::newRow("void elements") << u"a<br>b<img src=x.png><hr/>"_s << u"a<br>b<img src=\"x.png\"><hr>"_s;
    QTest::newRow("comment") << u"a<!-- note -->b"_s << u"a<!-- note -->b"_s;
    // Entities are not decoded inside a script, so escaping its text on writing would change the
    // program it holds.
    QTest::newRow("script raw") << u"x<script>if (a < b && c) x();</script>"_s
                                << u"x<script>if (a < b && c) x();</script>"_s;
    QTest::newRow("unclosed p") << u"<p>one<p>two"_s << u"<p>one</p><p>two</p>"_s;
    // The parser drops one newline straight after the pre tag. Of the two here one reaches the
    // tree, and the writer has to put the dropped one back; otherwise each round of reading and
    // writing would lose a line.
    QTest::newRow("pre leading newline") << u"<pre>\n\nx</pre>"_s << u"<pre>\n\nx</pre>"_s;
    // The row stands directly in the table, so the parser adds the tbody around it and closes the
    // cell and the row at the end of the table.
    QTest::newRow("table mended") << u"<table><tr><td>1</table>"_s
                                  << u"<table><tbody><tr><td>1</td></tr></tbody></table>"_s;
    // Names inside SVG keep their mixed case, unlike HTML names, which are lowered.
    QTest::newRow("svg names") << u"<svg viewBox=\"0 0 1 1\"><foreignObject></foreignObject></svg>"_s
                               << u"<svg viewBox=\"0 0 1 1\"><foreignObject></foreignObject></svg>"_s;
    QTest::newRow("unknown element") << u"<my-Widget a=1>x</my-widget>"_s
                                     << u"<my-widget a=\"1\">x</my-widget>"_s;
}

void TestHtmlDocument::serialisesBody()
{
    QFETCH(QString, html);
    QFETCH(QString, body);
    QCOMPARE(BodyOf(html), body);
    // What is written out parses to the same again.
    QCOMPARE(BodyOf(body), body);
}

// Html leaves the doctype out and Serialize puts it in front, so the two differ by just that
// prefix. TagName gives the name in upper case although the markup is written in lower case.
void TestHtmlDocument::wholeDocument()
{
    const THtmlDocument doc(
        u"<!DOCTYPE html><html lang=en><head><title>T</title></head><body>x</body></html>"_s);
    QCOMPARE(doc.Html(), u"<html lang=\"en\"><head><title>T</title></head><body>x</body></html>"_s);
    QCOMPARE(doc.Serialize(), u"<!DOCTYPE html>"_s + doc.Html());
    QCOMPARE(doc.DocumentElement()->TagName(), u"HTML"_s);
    QVERIFY(doc.Head());
    const THtmlDocument legacy(
        u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\"><p>x"_s);
    // The keyword is normalised to a lower-case html, while the public and system identifiers must
    // survive letter for letter, since browsers choose their rendering mode by them.
    QVERIFY(legacy.Serialize().startsWith(
        u"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">"_s));
    QVERIFY(THtmlDocument(u"<!DOCTYPE html SYSTEM \"about:legacy-compat\">"_s)
                .Serialize()
                .startsWith(u"<!DOCTYPE html SYSTEM \"about:legacy-compat\"><html>"_s));
    // A document made from nothing still has the html, head and body skeleton, so Body can be used
    // without parsing first.
    const THtmlDocument empty;
    QVERIFY(empty.Body());
    QCOMPARE(empty.Html(), u"<html><head></head><body></body></html>"_s);
}

// The expected text follows what a reader would see: runs of white space become one space,
// elements that are not shown add nothing, and block elements start lines of their own. The rows
// that end in "ab" also show that a skipped element leaves no space behind.
void TestHtmlDocument::innerText_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("collapses") << u"  a \n\t b  "_s << u"a b"_s;
    QTest::newRow("inline") << u"Hello <b>world</b> again"_s << u"Hello world again"_s;
    // Each br is one newline and is never merged with the next: one between a and b, two between b
    // and c.
    QTest::newRow("br") << u"a<br>b<br><br>c"_s << u"a\nb\n\nc"_s;
    QTest::newRow("blocks") << u"<div>a</div><div>b</div>c"_s << u"a\nb\nc"_s;
    // A paragraph asks for a blank line around it, so two neighbours share two newlines, not four,
    // where a div boundary gives one.
    QTest::newRow("paragraphs") << u"<p>a</p><p>b</p>"_s << u"a\n\nb"_s;
    // Breaks asked for at the very start or end of the text are dropped, however many blocks are
    // nested there.
    QTest::newRow("no edge breaks") << u"<div><div>a</div></div>"_s << u"a"_s;
    QTest::newRow("pre kept") << u"<pre>a  b\n c</pre>"_s << u"a  b\n c"_s;
    QTest::newRow("hidden") << u"a<script>x()</script><style>p{}</style><template>t</template>b"_s << u"ab"_s;
    QTest::newRow("noscript") << u"a<noscript>n</noscript>b"_s << u"ab"_s;
    QTest::newRow("hidden attribute") << u"a<span hidden>h</span>b"_s << u"ab"_s;
    QTest::newRow("comment") << u"a<!-- c -->b"_s << u"ab"_s;
    // Cells of a row are parted by a tab and rows by a newline, with no tab after the last cell.
    QTest::newRow("cells") << u"<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>"_s
                           << u"1\t2\n3"_s;
    // A no-break space is not collapsible white space and stays U+00A0 in the text.
    QTest::newRow("entities") << u"a&amp;b&nbsp;c"_s << u"a&b\u00a0c"_s;
}

void TestHtmlDocument::innerText()
{
    QFETCH(QString, body);
    QFETCH(QString, text);
    const THtmlDocument doc(body);
    QCOMPARE(doc.Body()->InnerText(), text);
    // For reading, the outer text is the same as the inner text; the element's own tags add
    // nothing.
    QCOMPARE(doc.Body()->OuterText(), text);
}

// The same script text is skipped when InnerText is asked of the body around it. Asked of the
// script element itself, which is not rendered, InnerText falls back to the raw text content.
void TestHtmlDocument::hiddenElementGivesItsTextContent()
{
    const THtmlDocument doc(u"<body><script>var a = 1;</script></body>"_s);
    QCOMPARE(doc.Body()->ChildElements().constFirst()->InnerText(), u"var a = 1;"_s);
}

void TestHtmlDocument::elementOperations()
{
    const THtmlDocument doc(u"<p id=p>Hello <!-- c --><b>world</b> again<i>!</i></p>"_s);
    THtmlNode *p = doc.Body()->ChildElements().constFirst();
    QCOMPARE(p->TagName(), u"P"_s);
    // Comments are nodes, not elements.
    QCOMPARE(p->ChildElements().size(), 2);
    // The five nodes are the text "Hello ", the comment, the b element, the text " again" and the
    // i element. Code that goes by index has to know which of the two lists it is using.
    QCOMPARE(p->Children().size(), size_t(5));
    QCOMPARE(p->ChildElements()[0]->TagName(), u"B"_s);
    QCOMPARE(p->OuterHtml(), u"<p id=\"p\">Hello <!-- c --><b>world</b> again<i>!</i></p>"_s);
    QCOMPARE(p->InnerHtml(), u"Hello <!-- c --><b>world</b> again<i>!</i>"_s);
    QCOMPARE(p->OuterText(), u"Hello world again!"_s);
}

// The text is taken as plain text, so markup characters in it are escaped and cannot become
// elements. Each line end becomes a br whether it is "\r\n", "\n" or "\r"; the pair counts once,
// so the four lines here give three br elements. Reading the text back gives "\n" for all of them.
void TestHtmlDocument::innerTextWriteMakesLineBreaks()
{
    THtmlDocument doc(u"<p>old <b>x</b></p>"_s);
    THtmlNode *p = doc.Body()->ChildElements().constFirst();
    p->SetInnerText(u"a < b\r\nc\nd\re & f"_s);
    QCOMPARE(p->InnerHtml(), u"a &lt; b<br>c<br>d<br>e &amp; f"_s);
    QCOMPARE(p->InnerText(), u"a < b\nc\nd\ne & f"_s);
}

// The markup is parsed as if it stood inside the element that receives it, and that element
// decides what the tags mean. The first column builds the document, the second is written into its
// element, the third is what must be read back.
void TestHtmlDocument::innerHtmlWriteParsesInContext_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("inner");
    QTest::newRow("paragraph") << u"<p>x</p>"_s << u"a <b>b</b> &amp; c"_s << u"a <b>b</b> &amp; c"_s;
    // Outside a table the parser would drop the tr and td tags and keep the bare 1. With the table
    // body as context they stay.
    QTest::newRow("table body") << u"<table><tbody><tr><td>x</td></tr></tbody></table>"_s
                                << u"<tr><td>1</td></tr>"_s << u"<tr><td>1</td></tr>"_s;
    QTest::newRow("unclosed") << u"<div>x</div>"_s << u"<i>open"_s << u"<i>open</i>"_s;
    // The element is a textarea, whose content is text to the parser, so the b tags do not become
    // an element and are escaped on the way out.
    QTest::newRow("title is text") << u"<textarea>x</textarea>"_s << u"<b>t</b>"_s
                                   << u"&lt;b&gt;t&lt;/b&gt;"_s;
}

void TestHtmlDocument::innerHtmlWriteParsesInContext()
{
    QFETCH(QString, document);
    QFETCH(QString, markup);
    QFETCH(QString, inner);
    THtmlDocument doc(document);
    THtmlNode *element = doc.Body()->ChildElements().constFirst();
    // For the table row the target is the tbody, one level further down, since the rows belong to
    // it.
    if (element->Is(u"table"))
        element = element->ChildElements().constFirst();
    element->SetInnerHtml(markup);
    QCOMPARE(element->InnerHtml(), inner);
    // The new nodes come from a parse of their own and must point to the element that now owns
    // them. A parent left over from that parse would mislead code that climbs the tree.
    for (const auto &child : element->Children())
        QCOMPARE(child->Parent(), element);
}

// Value works on the decoded attribute: the entity is read as a plain ampersand, and quotes set
// from code are escaped when the element is written. Setting a value on an input without one adds
// the attribute.
void TestHtmlDocument::inputValue()
{
    THtmlDocument doc(u"<input type=button value=\"Go &amp; see\"><input>"_s);
    const QList<THtmlNode *> inputs = doc.Body()->ChildElements();
    QCOMPARE(inputs[0]->Value(), u"Go & see"_s);
    QCOMPARE(inputs[1]->Value(), QString());
    inputs[1]->SetValue(u"\"new\""_s);
    QCOMPARE(inputs[1]->OuterHtml(), u"<input value=\"&quot;new&quot;\">"_s);
}

// Three cases: an existing charset attribute is replaced, in an http-equiv tag just the charset
// part of the content changes, and a head with neither gets a new meta tag. The new tag goes
// first, because browsers look for the encoding near the start of the document.
void TestHtmlDocument::setCharset_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("expected");
    QTest::newRow("meta charset") << u"<meta charset=windows-1252>"_s << u"<meta charset=\"utf-8\">"_s;
    QTest::newRow("http-equiv")
        << u"<meta http-equiv=Content-Type content=\"text/html; charset=koi8-r\">"_s
        << u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"_s;
    QTest::newRow("none") << u"<title>t</title>"_s << u"<meta charset=\"utf-8\"><title>t</title>"_s;
}

void TestHtmlDocument::setCharset()
{
    QFETCH(QString, head);
    QFETCH(QString, expected);
    THtmlDocument doc(u"<html><head>"_s + head + u"</head><body></body></html>"_s);
    doc.SetCharset(u"utf-8"_s);
    QCOMPARE(doc.Head()->InnerHtml(), expected);
}

void TestHtmlDocument::hostileMarkup_data()
{
    QTest::addColumn<QString>("html");
    // Ten tags left open 200 times over would nest 2,000 deep, far past the parser's limit on
    // depth, with tables and lists mixed in.
    QTest::newRow("unclosed tags") << u"<div><p><b><i><table><tr><td><ul><li><span>x"_s.repeated(200);
    // Covers references without digits or name, a number too large for 32 bits, code point zero,
    // and an ampersand as the last character of the input.
    QTest::newRow("broken entities") << u"&; &#; &#x; &#xZZ; &#99999999999; &amp &notanentity; &#0; &"_s;
    QTest::newRow("stray end tags") << u"</p></div></body></html></table>x</td>"_s;
    // The literal keeps its length, so the NUL inside it does not end the string. The lone
    // surrogate is appended as a QChar because a string literal cannot spell one.
    QTest::newRow("nul and surrogates") << u"a\u0000b"_s + QChar(0xD800) + u"<p \u0000=1>"_s;
    QTest::newRow("misnested formatting") << u"<b><i><u><s>x</b></i></u></s>y"_s.repeated(500);
    QTest::newRow("open comment") << u"a<!-- never closed <p>x"_s;
    QTest::newRow("broken tags") << u"<<<>>><a href=\"unterminated><p =x>"_s;
}

// There is no expected tree here. What is asked is that a body exists, that writing reaches a
// fixed point after one parse, and that collecting the text comes to an end; that text is not
// compared.
void TestHtmlDocument::hostileMarkup()
{
    QFETCH(QString, html);
    THtmlDocument doc(html);
    QVERIFY(doc.Body());
    const QString out = doc.Html();
    // Written out and read again, it stays as it is.
    QCOMPARE(THtmlDocument(out).Html(), out);
    (void)doc.Body()->InnerText();
}

// The limit on depth belongs to the parser. AppendChild does not apply it, so a tree built in code
// can be deeper, and the functions that walk, write and free a tree must cope with that without
// running out of stack.
void TestHtmlDocument::deepNesting()
{
    // Parsed, the tree is bounded in depth as a browser bounds it, and no
    // text is lost.
    constexpr int depth = 10000;
    // Each of the 10,000 levels holds one x. The parsed tree keeps 512 div elements but all 10,000
    // letters, as the text of the levels left out moves up into those that remain.
    const QString html = u"<div>x"_s.repeated(depth) + u"</div>"_s.repeated(depth);
    THtmlDocument parsed(html);
    QCOMPARE(parsed.Body()->InnerHtml().count(u"<div>"_s), 512);
    QCOMPARE(parsed.Body()->InnerText().count(u'x'), depth);

    // A tree built deeper is walked, written out and freed all the same.
    THtmlDocument doc(u"<body></body>"_s);
    THtmlNode *parent = doc.Body();
    // Each round hangs a div under the previous one and puts a text node into it before going
    // down, so each div ends up with one text and at most one child element.
    for (int i = 0; i < depth; ++i) {
        THtmlNode *div =
            parent->AppendChild(std::make_unique<THtmlNode>(THtmlNode::TKind::Element, u"div"_s));
        auto text = std::make_unique<THtmlNode>(THtmlNode::TKind::Text);
        text->SetData(u"x"_s);
        div->AppendChild(std::move(text));
        parent = div;
    }
    const QString body = doc.Body()->InnerHtml();
    QCOMPARE(body.count(u"<div>"_s), depth);
    QCOMPARE(doc.Body()->InnerText().count(u'x'), depth);
    // Going down by the first child element reaches the innermost div, since no div here has more
    // than one. The loop stops at the div that holds nothing but its text.
    THtmlNode *deepest = doc.Body()->FindElement(u"div");
    while (!deepest->ChildElements().isEmpty())
        deepest = deepest->ChildElements().constFirst();
    // Parsing in context must also work for an element thousands of levels down, and the result
    // must show up when the whole document is written.
    deepest->SetInnerHtml(u"<b>y</b>"_s);
    QVERIFY(doc.Html().contains(u"<b>y</b>"_s));
}

// One text node of 5,242,880 characters has to pass through parsing, reading and writing without
// being cut. The letter a needs no escaping, so the markup is as long as the text.
void TestHtmlDocument::hugeTextNode()
{
    const QString text(5 * 1024 * 1024, u'a');
    THtmlDocument doc(u"<p>"_s + text + u"</p>"_s);
    THtmlNode *p = doc.Body()->ChildElements().constFirst();
    QCOMPARE(p->InnerText().size(), text.size());
    QCOMPARE(p->InnerHtml().size(), text.size());
}

// Makes a main function with a QCoreApplication, so no display is needed. The moc output is
// included next because the Q_OBJECT class is declared in a source file; the functions defined
// after it are still part of the class.
QTEST_GUILESS_MAIN(TestHtmlDocument)
#include "tst_HtmlDocument.moc"

void TestHtmlDocument::boundedMarkup_data()
{
    // The rows show the two bounds, 512 open levels and 128 attributes to a tag, and what does not
    // count towards them. The numbers left out are exact, so a change to either bound changes this
    // table.
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("attributes"); // of the first P
    QTest::addColumn<int>("divs");
    QTest::addColumn<int>("tagsLeftOut");
    QTest::addColumn<int>("attributesLeftOut");
    // Gives n attributes of different names, such as a0 and a1. The greater-than sign inside the
    // quoted value does not end the tag, so a scanner that stops at the first one would count
    // wrongly.
    const auto attrs = [](int n) {
        QString out;
        for (int i = 0; i < n; ++i)
            out += u" a%1=\"v>\""_s.arg(i);
        return out;
    };
    // 128 of the 40,000 stay, which leaves 39,872 to be counted as left out.
    QTest::newRow("40,000 attributes") << u"<p"_s + attrs(40000) + u">x</p>"_s << 128 << 0 << 0 << 39872;
    // Attributes of an end tag never reach the tree, so 300 of them are neither kept nor counted,
    // and the p keeps its one.
    QTest::newRow("attributes of an end tag")
        << u"<p a=1>x</p"_s + attrs(300) + u"><div></div>"_s << 1 << 1 << 0 << 0;
    // 80,000 tags are opened and 512 of them kept, half of them div: 256 in the tree and 80,000 -
    // 512 = 79,488 left out. The p after them is still found and is not in that count.
    QTest::newRow("40,000 nested div b")
        << u"<div><b>"_s.repeated(40000) + u"<p>x"_s << 0 << 256 << 79488 << 0;
    // The depth that counts is that of tags still open. Each end tag closes its div and the p
    // inside it, so 5,000 in a row never get deep.
    QTest::newRow("closed as it goes") << u"<div><p>x</div>"_s.repeated(5000) << 0 << 5000 << 0 << 0;
    // Of 600 div tags 88 are passed over. The first 88 end tags have to be matched with those and
    // the other 512 with the kept ones; then the last div starts at the top again and is kept,
    // which makes 513.
    QTest::newRow("end tags close the passed over first")
        << u"<div>"_s.repeated(600) + u"</div>"_s.repeated(600) + u"<div><p>x</p></div>"_s << 0 << 513 << 88
        << 0;
    // The span is left out as one tag. Its 200 attributes go with it and are not reported a second
    // time, though 72 of them are past the first 128.
    QTest::newRow("a tag past the depth with its attributes")
        << u"<div>"_s.repeated(512) + u"<span"_s + attrs(200) + u"><p>x"_s << 0 << 512 << 1 << 0;
    // Tags in a script or comment are mere text, and the self-closing g elements in the svg open
    // no level. The one real div after them is therefore kept, and nothing is counted.
    QTest::newRow("tags inside script, comments and svg") << u"<script>"_s + u"<div>"_s.repeated(600)
            + u"</script><!--"_s + u"<div>"_s.repeated(600) + u"--><svg>"_s + u"<g/>"_s.repeated(600)
            + u"</svg><div><p>x</div>"_s << 0 << 1 << 0 << 0;
}

void TestHtmlDocument::boundedMarkup()
{
    QFETCH(QString, html);
    QFETCH(int, attributes);
    QFETCH(int, divs);
    QFETCH(int, tagsLeftOut);
    QFETCH(int, attributesLeftOut);
    const THtmlDocument doc(html);
    // What was left out is counted, to be said.
    QCOMPARE(doc.LeftOut().Tags, tagsLeftOut);
    QCOMPARE(doc.LeftOut().Attributes, attributesLeftOut);
    QCOMPARE(doc.LeftOut().Any(), tagsLeftOut + attributesLeftOut > 0);
    const THtmlNode *p = doc.Body()->FindElement(u"p");
    QCOMPARE(p ? int(p->Attributes().size()) : 0, attributes);
    // Most rows expect no attributes, which a missing p would satisfy as well, so its presence is
    // checked separately.
    QVERIFY(p);
    // No text is lost.
    QCOMPARE(doc.Body()->InnerText().count(u'x'), html.count(u'x'));
    // Counts the div elements with a list of pending nodes instead of recursion, so the depth of
    // the tree costs no stack. The order of visits does not matter for a count.
    int elements = 0;
    std::vector<const THtmlNode *> pending {doc.Body()};
    while (!pending.empty()) {
        const THtmlNode *node = pending.back();
        pending.pop_back();
        elements += node->Is(u"div") ? 1 : 0;
        for (const auto &child : node->Children())
            pending.push_back(child.get());
    }
    QCOMPARE(elements, divs);
    // What it writes out is within the bounds.
    const QByteArray out = doc.Serialize().toUtf8();
    // Running the bounds over written markup must change nothing; otherwise a document saved and
    // opened again would lose more each time.
    QCOMPARE(BoundedMarkup(out), out);
}

// Makes one row for each HTML file in the test data folder, named after the file, so a failure
// says which document it was.
void TestHtmlDocument::realDocumentsUnbounded_data()
{
    QTest::addColumn<QString>("fileName");
    const QDir dir(QStringLiteral(QUILLORY_TEST_DATA "/html"));
    for (const QString &name : dir.entryList({u"*.html"_s}, QDir::Files))
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

// The bounds must not touch ordinary documents. The raw bytes are compared without decoding them,
// so the encoding of a file plays no part.
void TestHtmlDocument::realDocumentsUnbounded()
{
    QFETCH(QString, fileName);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    THtmlLeftOut leftOut;
    QCOMPARE(BoundedMarkup(bytes, &leftOut), bytes);
    QVERIFY(!leftOut.Any());
}

// The wording has to follow the counts: singular for one, plural otherwise, the two parts joined
// by "and", and no text at all when nothing was left out.
void TestHtmlDocument::leftOutText_data()
{
    QTest::addColumn<int>("tags");
    QTest::addColumn<int>("attributes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0 << 0 << QString();
    QTest::newRow("one tag") << 1 << 0
                             << u"markup past the parser's bounds was left out: 1 tag nested deeper than 512 "
                                "levels (the text inside kept)"_s;
    // 72 is the number left out, not the number the tag had; a tag with 200 attributes would give
    // it.
    QTest::newRow("attributes")
        << 0 << 72
        << u"markup past the parser's bounds was left out: 72 attributes after the first "
           "128 of a tag"_s;
    QTest::newRow("both") << 3 << 1
                          << u"markup past the parser's bounds was left out: 3 tags nested deeper than 512 "
                             "levels (the text inside kept) and 1 attribute after the first 128 of a tag"_s;
}

void TestHtmlDocument::leftOutText()
{
    QFETCH(int, tags);
    QFETCH(int, attributes);
    QFETCH(QString, text);
    // The tag count comes first in the braces. The row with 3 and 1 would fail if the two were
    // swapped.
    QCOMPARE(LeftOutText({tags, attributes}), text);
}
