/*
 * Turns HTML text into a tree of nodes that own their children, lets callers edit that tree, and
 * writes it back as HTML text. The input first passes a scan that cuts out surplus attributes and
 * too deeply nested tags, then the gumbo parser, whose output is copied into THtmlNode objects and
 * released straight after. Text and attribute values stand decoded in the tree and are escaped
 * again when written. Whole documents and fragments share these steps, but a fragment is parsed as
 * the content of a given element. Walks over whole trees keep their own stack on the heap, so deep
 * nesting does not use up the call stack.
 */
#include "document/HtmlDocument.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <gumbo.h>

using namespace Qt::StringLiterals;

namespace {

// Elements that never have content and are written without an end tag.
constexpr std::u16string_view VoidElements[] = {u"area", u"base", u"basefont", u"bgsound", u"br", u"col",
    u"embed", u"frame", u"hr", u"img", u"input", u"keygen", u"link", u"meta", u"param", u"source", u"track",
    u"wbr"};
// Elements whose text is written as it stands.
constexpr std::u16string_view RawTextElements[] = {
    u"style", u"script", u"xmp", u"iframe", u"noembed", u"noframes", u"plaintext"};

// Matches HTML elements only: a style or script element inside svg is not in RawTextElements for
// this purpose, so its text is written escaped. The names in the lists must be lower case, as the
// comparison is exact.
bool IsOneOf(const THtmlNode &node, const auto &names)
{
    if (!node.IsElement() || node.Namespace() != THtmlNode::TNamespace::Html)
        return false;
    const std::u16string_view name(
        reinterpret_cast<const char16_t *>(node.LocalName().utf16()), size_t(node.LocalName().size()));
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// A null pointer gives a null string, so optional parser fields such as a doctype's identifiers
// can be passed without a check.
QString FromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The tag's name as written in the source: the original text of a start
// tag is "<name ...>"; elements the parser made itself have none.
GumboStringPiece OriginalName(const GumboElement &element)
{
    GumboStringPiece piece = element.original_tag;
    // A piece that is no start tag, such as "</p>", yields an empty name, and ElementName then
    // relies on the parser's own tag value.
    if (!piece.data || piece.length < 2 || piece.data[0] != '<' || piece.data[1] == '/')
        return {nullptr, 0};
    // For "<my-tag id=x>" the count starts at 1, past the '<', and stops at 7 on the space, which
    // gives the six characters "my-tag". The result points into the parsed text and is valid only
    // as long as that text is.
    size_t length = 1;
    while (length < piece.length && piece.data[length] != '>' && piece.data[length] != '/'
        && !std::strchr(" \t\n\f\r", piece.data[length]))
        ++length;
    return {piece.data + 1, length - 1};
}

// Picks the name in three steps, from the most specific source to the least: the SVG spelling, the
// parser's name for a tag it knows, and last the name in the source.
QString ElementName(const GumboElement &element)
{
    const GumboStringPiece original = OriginalName(element);
    // SVG names can be mixed case while HTML source may be written in any case, so the parser's
    // table restores them: "foreignobject" becomes "foreignObject".
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG && original.length > 0) {
        if (const char *svg = gumbo_normalize_svg_tagname(&original))
            return QString::fromLatin1(svg);
    }
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    // Reached for elements such as custom ones, which the parser knows only as unknown. Lower case
    // is what Is() and the name lists compare with.
    return QString::fromUtf8(original.data, qsizetype(original.length)).toLower();
}

THtmlNode::TNamespace NamespaceOf(GumboNamespaceEnum ns)
{
    switch (ns) {
    case GUMBO_NAMESPACE_SVG:
        return THtmlNode::TNamespace::Svg;
    case GUMBO_NAMESPACE_MATHML:
        return THtmlNode::TNamespace::MathMl;
    default:
        return THtmlNode::TNamespace::Html;
    }
}

// The parser keeps the prefix of a foreign attribute apart as a namespace. It is joined on again
// here because the tree stores plain names: "href" in the XLink namespace becomes "xlink:href",
// while a bare "xmlns" stays as it is.
QString AttributeName(const GumboAttribute &attribute)
{
    const QString name = FromUtf8(attribute.name);
    switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
        return u"xlink:"_s + name;
    case GUMBO_ATTR_NAMESPACE_XML:
        return u"xml:"_s + name;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
        return name == u"xmlns" ? name : u"xmlns:"_s + name;
    default:
        return name;
    }
}

// Makes the node alone, without its children; CopyChildren adds those. CDATA and white space
// become ordinary Text nodes, so the spacing between elements survives a round trip.
std::unique_ptr<THtmlNode> NewNode(const GumboNode &node)
{
    switch (node.type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement &element = node.v.element;
        auto out = std::make_unique<THtmlNode>(
            THtmlNode::TKind::Element, ElementName(element), NamespaceOf(element.tag_namespace));
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
            // A name the parser left empty (a NUL in the source) cannot be
            // written out again.
            if (!attribute->name || !*attribute->name)
                continue;
            out->AddParsedAttribute(AttributeName(*attribute), FromUtf8(attribute->value));
        }
        return out;
    }
    case GUMBO_NODE_COMMENT: {
        auto out = std::make_unique<THtmlNode>(THtmlNode::TKind::Comment);
        out->SetData(FromUtf8(node.v.text.text));
        return out;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE: {
        auto out = std::make_unique<THtmlNode>(THtmlNode::TKind::Text);
        out->SetData(FromUtf8(node.v.text.text));
        return out;
    }
    case GUMBO_NODE_DOCUMENT:
        break;
    }
    return std::make_unique<THtmlNode>(THtmlNode::TKind::Document);
}

// Null for kinds that cannot have children. A template's content is stored by gumbo in the same
// element structure, so it is copied like any other element's.
const GumboVector *ChildrenOf(const GumboNode &node)
{
    if (node.type == GUMBO_NODE_DOCUMENT)
        return &node.v.document.children;
    if (node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE)
        return &node.v.element.children;
    return nullptr;
}

// Copies the children of a parsed node under target, without recursion.
void CopyChildren(const GumboNode &source, THtmlNode &target)
{
    struct TPending
    {
        const GumboNode *Node;
        THtmlNode *Parent;
    };
    std::vector<TPending> pending;
    const auto push = [&pending](const GumboNode &node, THtmlNode *parent) {
        const GumboVector *children = ChildrenOf(node);
        if (!children)
            return;
        // Pushed last to first, so that the stack hands them out first to last. For children a and
        // b, a is popped first and its own children go on top of b, which appends every node in
        // document order.
        for (unsigned i = children->length; i > 0; --i)
            pending.push_back({static_cast<const GumboNode *>(children->data[i - 1]), parent});
    };
    push(source, &target);
    while (!pending.empty()) {
        // Taken by value, since the push below can reallocate the vector. The Parent pointers stay
        // good, because nodes live on the heap and only the pointers that own them move.
        const TPending next = pending.back();
        pending.pop_back();
        THtmlNode *made = next.Parent->AppendChild(NewNode(*next.Node));
        push(*next.Node, made);
    }
}

// The parser's time grows with the square of an element's attributes and of
// the depth of its tree, so markup past these bounds is passed over before
// it parses, as browsers bound the depth of their trees: attributes after
// the first MaxAttributes of a tag, and the tags of elements opened deeper
// than MaxDepth (their content is kept, one level up).
constexpr int MaxAttributes = MaxHtmlAttributes;
constexpr int MaxDepth = MaxHtmlDepth;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Elements that add no depth: void ones, those whose text the tokenizer
// reads to their end tag, and those the parser closes itself when the next
// one opens.
bool AddsNoDepth(const QByteArray &name)
{
    static const char *const names[] = {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame",
        "hr", "image", "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr", "script",
        "style", "xmp", "iframe", "noembed", "noframes", "title", "textarea", "plaintext", "html", "head",
        "body", "p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "thead", "tbody", "tfoot",
        "colgroup", "caption", "rb", "rt", "rp", "rtc"};
    for (const char *n : names)
        if (name == n)
            return true;
    return false;
}

// Differs on purpose from RawTextElements. Here it matters where the tokenizer stops seeing tags,
// which includes title and textarea; their text still has entities, so on output it is escaped.
// The plaintext element has no end tag at all and is handled by the caller.
bool IsRawText(const QByteArray &name)
{
    return name == "script" || name == "style" || name == "xmp" || name == "iframe" || name == "noembed"
        || name == "noframes" || name == "title" || name == "textarea";
}

// GUMBO_TAG_LAST as context means a whole document, any other tag a fragment. The output points
// into utf8, so the buffer must outlive it, and the caller must release the output with
// gumbo_destroy_output.
GumboOutput *Parse(const QByteArray &utf8, GumboTag context, GumboNamespaceEnum ns)
{
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // the errors are not read; recording them only costs
    options.fragment_context = context;
    options.fragment_namespace = ns;
    return gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
}

// Inside a quoted attribute value only the ampersand, the no-break space and the double quote need
// escaping; in text the angle brackets do, and quotes do not. So a<"b" becomes a<&quot;b&quot; as
// a value and a&lt;"b" as text.
void AppendEscaped(QString &out, QStringView text, bool attribute)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;";
            break;
        case 0xA0:
            out += u"&nbsp;";
            break;
        case u'"':
            if (attribute)
                out += u"&quot;";
            else
                out += c;
            break;
        case u'<':
            if (attribute)
                out += c;
            else
                out += u"&lt;";
            break;
        case u'>':
            if (attribute)
                out += c;
            else
                out += u"&gt;";
            break;
        default:
            out += c;
        }
    }
}

void AppendStartTag(QString &out, const THtmlNode &element)
{
    out += u'<';
    out += element.LocalName();
    for (const THtmlAttribute &attribute : element.Attributes()) {
        out += u' ';
        out += attribute.Name;
        out += u"=\"";
        AppendEscaped(out, attribute.Value, true);
        out += u'"';
    }
    out += u'>';
    // The parser drops a line feed that directly follows these start tags,
    // so one that belongs to the content is written twice.
    static constexpr std::u16string_view leadingLf[] = {u"pre", u"textarea", u"listing"};
    if (IsOneOf(element, leadingLf) && !element.Children().empty()) {
        const THtmlNode &first = *element.Children().front();
        if (first.Kind() == THtmlNode::TKind::Text && first.Data().startsWith(u'\n'))
            out += u'\n';
    }
}

// The content of node by the fragment serialisation rules, without recursion.
void AppendContent(QString &out, const THtmlNode &node)
{
    struct TFrame
    {
        const THtmlNode *Node;
        size_t Next;
    };
    // The first frame is the node whose content is asked for. Its end tag is not written, which is
    // why the tag below depends on the stack holding more than one frame.
    std::vector<TFrame> stack {{&node, 0}};
    while (!stack.empty()) {
        TFrame &frame = stack.back();
        if (frame.Next == frame.Node->Children().size()) {
            if (stack.size() > 1)
                out += u"</"_s + frame.Node->LocalName() + u'>';
            stack.pop_back();
            continue;
        }
        // Both references go to nodes, not to the frame, because the push for a child element can
        // reallocate the stack and leave frame dangling. For the same reason Next is advanced
        // before the push.
        const THtmlNode &parent = *frame.Node;
        const THtmlNode &child = *parent.Children()[frame.Next++];
        switch (child.Kind()) {
        case THtmlNode::TKind::Element:
            AppendStartTag(out, child);
            if (!IsOneOf(child, VoidElements))
                stack.push_back({&child, 0});
            break;
        case THtmlNode::TKind::Text:
            if (IsOneOf(parent, RawTextElements))
                out += child.Data();
            else
                AppendEscaped(out, child.Data(), false);
            break;
        case THtmlNode::TKind::Comment:
            out += u"<!--"_s + child.Data() + u"-->"_s;
            break;
        case THtmlNode::TKind::Doctype:
            out += u"<!DOCTYPE "_s + child.Data() + u'>';
            break;
        case THtmlNode::TKind::Document:
            break;
        }
    }
}

} // namespace

// ---------------------------------------------------------------- bounds

QString LeftOutText(const THtmlLeftOut &leftOut)
{
    // With one tag and three attributes left out, both parts are joined by "and", the first in the
    // singular and the second in the plural. An empty result means that nothing was cut.
    QStringList parts;
    if (leftOut.Tags > 0)
        parts.append(u"%1 %2 nested deeper than %3 levels (the text inside kept)"_s.arg(leftOut.Tags)
                         .arg(leftOut.Tags == 1 ? u"tag"_s : u"tags"_s)
                         .arg(MaxHtmlDepth));
    if (leftOut.Attributes > 0)
        parts.append(u"%1 %2 after the first %3 of a tag"_s.arg(leftOut.Attributes)
                         .arg(leftOut.Attributes == 1 ? u"attribute"_s : u"attributes"_s)
                         .arg(MaxHtmlAttributes));
    if (parts.isEmpty())
        return {};
    return u"markup past the parser's bounds was left out: "_s + parts.join(u" and "_s);
}

// Scans the bytes once, roughly as a tokenizer would, and notes ranges to drop in cuts, which stay
// in ascending order and do not overlap. The markup characters it looks for are ASCII, and UTF-8
// never uses those bytes inside a longer sequence, so comparing single bytes is enough. The counts
// are optional: leftOut may be null.
QByteArray BoundedMarkup(const QByteArray &utf8, THtmlLeftOut *leftOut)
{
    THtmlLeftOut counted;
    const char *s = utf8.constData();
    const qsizetype size = utf8.size();
    std::vector<std::pair<qsizetype, qsizetype>> cuts; // byte ranges left out
    std::vector<QByteArray> open; // elements that add depth, innermost last
    QHash<QByteArray, int> passedOver; // start tags left out, by name, not yet closed
    int foreign = 0; // open svg and math elements: there "/>" closes
    int droppedAttributes = 0; // of the tag read last

    // Gives the position just after the match, or size when there is none, so an unterminated
    // construct swallows the rest and ends the scan.
    const auto find = [&](qsizetype from, const char *what) {
        const qsizetype at = utf8.indexOf(what, from);
        return at < 0 ? size : at + qsizetype(std::strlen(what));
    };
    // Moves i past the name. The lower-case copy lets "<DIV>" be closed by "</div>".
    const auto readName = [&](qsizetype &i) {
        const qsizetype start = i;
        while (i < size && !IsSpace(s[i]) && s[i] != '/' && s[i] != '>')
            ++i;
        return utf8.mid(start, i - start).toLower();
    };
    // Reads the attributes up to the end of the tag; gives the position
    // after '>' (size at the end of the markup) and whether it ends in "/>".
    const auto readAttributes = [&](qsizetype &i, bool &selfClosing) {
        int count = 0;
        qsizetype cutFrom = -1;
        qsizetype lastEnd = i;
        selfClosing = false;
        while (i < size) {
            while (i < size && (IsSpace(s[i]) || s[i] == '/')) {
                // Only the last character skipped counts, so "/>" sets the flag and "/ >" does
                // not.
                selfClosing = s[i] == '/';
                ++i;
            }
            if (i >= size || s[i] == '>')
                break;
            selfClosing = false;
            // The cut starts at the end of the last attribute that is kept, so the space before
            // the first surplus one goes too, while the closing ">" or "/>" stays.
            if (++count == MaxAttributes + 1)
                cutFrom = lastEnd;
            // This unconditional step also guarantees progress: without it an attribute starting
            // with '=' would leave i in place.
            ++i; // a first '=' belongs to the name
            while (i < size && !IsSpace(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=')
                ++i;
            // Looks ahead with j so that i stays at the end of the name when no '=' follows; in "a
            // b" the space then belongs to neither attribute.
            qsizetype j = i;
            while (j < size && IsSpace(s[j]))
                ++j;
            if (j < size && s[j] == '=') {
                ++j;
                while (j < size && IsSpace(s[j]))
                    ++j;
                if (j < size && (s[j] == '"' || s[j] == '\'')) {
                    // A '>' inside quotes does not end the tag, so the closing quote is searched
                    // for directly.
                    const qsizetype close = utf8.indexOf(s[j], j + 1);
                    i = close < 0 ? size : close + 1;
                } else {
                    i = j;
                    // A slash does not end an unquoted value: in "<a href=x/>" the value is "x/"
                    // and the tag does not count as self-closing.
                    while (i < size && !IsSpace(s[i]) && s[i] != '>')
                        ++i;
                }
            }
            lastEnd = i;
        }
        if (cutFrom >= 0)
            cuts.emplace_back(cutFrom, lastEnd);
        // A tag with MaxAttributes + 2 attributes gives 2 here; one within the bound gives 0,
        // which clears the figure of the tag before.
        droppedAttributes = qMax(0, count - MaxAttributes);
        return i < size ? i + 1 : size;
    };

    qsizetype i = 0;
    while (i < size) {
        const qsizetype lt = utf8.indexOf('<', i);
        if (lt < 0 || lt + 1 >= size)
            break;
        const char next = s[lt + 1];
        if (next == '!') {
            // The search for the end of a comment starts at its own dashes, so "<!-->" is a
            // complete comment and does not hide the markup after it.
            i = utf8.mid(lt, 4) == "<!--" ? find(lt + 2, "-->") : find(lt, ">");
        } else if (next == '?') {
            i = find(lt, ">");
        } else if (next == '/' && lt + 2 < size && IsAsciiLetter(s[lt + 2])) {
            qsizetype j = lt + 2;
            const QByteArray name = readName(j);
            bool selfClosing = false;
            i = readAttributes(j, selfClosing);
            // Start tags that were cut are taken to be the innermost, so an end tag of that name
            // is matched with them first and cut as well. Left in, it would close an element of
            // the same name further out that is still open.
            if (const auto it = passedOver.find(name); it != passedOver.end() && *it > 0) {
                --*it;
                // Attribute cuts made within this tag lie inside the range about to be added; they
                // must go, or the ranges would overlap and the copying at the end would go wrong.
                while (!cuts.empty() && cuts.back().first > lt)
                    cuts.pop_back();
                cuts.emplace_back(lt, i);
            } else if (const auto at = std::find(open.rbegin(), open.rend(), name); at != open.rend()) {
                // A reverse iterator's base is one past its element, hence the minus one. Closing
                // an element also closes those opened inside it and not yet closed: with div, b, i
                // open, "</b>" leaves only div.
                const auto first = at.base() - 1;
                for (auto k = first; k != open.end(); ++k)
                    foreign -= (*k == "svg" || *k == "math") ? 1 : 0;
                open.erase(first, open.end());
            }
        } else if (next == '/') {
            i = find(lt, ">");
        } else if (IsAsciiLetter(next)) {
            qsizetype j = lt + 1;
            const QByteArray name = readName(j);
            bool selfClosing = false;
            i = readAttributes(j, selfClosing);
            counted.Attributes += droppedAttributes;
            // Everything after this tag is text to the end of the input, so there are no more tags
            // to bound.
            if (name == "plaintext")
                break;
            if (IsRawText(name)) {
                // The text runs to the element's own end tag.
                const QByteArray end = "</" + name;
                qsizetype k = i;
                while (k < size) {
                    k = utf8.indexOf('<', k);
                    // An end tag needs at least one character after its name; with none left, the
                    // text runs to the end of the markup.
                    if (k < 0 || k + end.size() >= size) {
                        k = size;
                        break;
                    }
                    // The character after the name is checked so that "</scripts" does not end a
                    // script.
                    const char after = s[k + end.size()];
                    if (utf8.mid(k, end.size()).toLower() == end
                        && (IsSpace(after) || after == '/' || after == '>'))
                        break;
                    ++k;
                }
                // Stops at the end tag's '<', so the main loop reads that tag like any other.
                i = k;
            } else if (!AddsNoDepth(name) && !(selfClosing && foreign > 0)) {
                // With MaxDepth elements open, "<div><i>x</i></div>" loses both start tags, then
                // both end tags through passedOver, and leaves "x"; Tags grows by 2. Tags that are
                // passed over do not go on the open list, so its length never exceeds MaxDepth.
                if (open.size() >= size_t(MaxDepth)) {
                    // Its attributes go with it.
                    while (!cuts.empty() && cuts.back().first > lt)
                        cuts.pop_back();
                    cuts.emplace_back(lt, i);
                    ++passedOver[name];
                    ++counted.Tags;
                    counted.Attributes -= droppedAttributes; // counted with their tag
                } else {
                    open.push_back(name);
                    foreign += (name == "svg" || name == "math") ? 1 : 0;
                }
            }
        } else {
            // A '<' before anything else, as in "a < b", is plain text, and the scan goes on right
            // after it.
            i = lt + 1;
        }
    }
    if (leftOut)
        *leftOut = counted;
    // The usual case: the input is returned without building a second text.
    if (cuts.empty())
        return utf8;
    QByteArray out;
    out.reserve(size);
    qsizetype at = 0;
    for (const auto &[from, to] : cuts) {
        out.append(s + at, from - at);
        at = to;
    }
    out.append(s + at, size - at);
    return out;
}

// ---------------------------------------------------------------- node

THtmlNode::THtmlNode(TKind kind, QString name, TNamespace ns)
    : FKind(kind)
    , FNamespace(ns)
    , FName(std::move(name))
{ }

THtmlNode::~THtmlNode()
{
    // Deep trees are freed level by level rather than by nested destructors.
    std::vector<std::unique_ptr<THtmlNode>> pending = std::move(FChildren);
    while (!pending.empty()) {
        std::unique_ptr<THtmlNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto &child : node->FChildren)
            pending.push_back(std::move(child));
        // The pointers left here are null after the move. With the list emptied, the node's own
        // destructor finds no children and does not recurse.
        node->FChildren.clear();
    }
}

// Upper case for HTML elements, as in the DOM; foreign names keep their case. A comparison with
// "INPUT", as CollectRuns makes, therefore does not match an svg or math element written in lower
// case.
QString THtmlNode::TagName() const
{
    return FNamespace == TNamespace::Html ? FName.toUpper() : FName;
}

bool THtmlNode::Is(QStringView localName) const
{
    return IsElement() && FNamespace == TNamespace::Html && FName == localName;
}

bool THtmlNode::HasAttribute(QStringView name) const
{
    return std::any_of(FAttributes.cbegin(), FAttributes.cend(),
        [name](const THtmlAttribute &attribute) { return attribute.Name == name; });
}

// Null when the attribute is absent. Use HasAttribute where an empty value and a missing attribute
// must be told apart.
QString THtmlNode::Attribute(QStringView name) const
{
    for (const THtmlAttribute &attribute : FAttributes)
        if (attribute.Name == name)
            return attribute.Value;
    return QString();
}

void THtmlNode::SetAttribute(const QString &name, const QString &value)
{
    for (THtmlAttribute &attribute : FAttributes) {
        if (attribute.Name == name) {
            attribute.Value = value;
            return;
        }
    }
    FAttributes.append({name, value});
}

// Adds without looking for the name, so copying a tag's attributes takes time in step with their
// number. Should a name occur twice, Attribute and SetAttribute act on the first.
void THtmlNode::AddParsedAttribute(const QString &name, const QString &value)
{
    FAttributes.append({name, value});
}

QList<THtmlNode *> THtmlNode::ChildElements() const
{
    QList<THtmlNode *> out;
    for (const auto &child : FChildren)
        if (child->IsElement())
            out.append(child.get());
    return out;
}

THtmlNode *THtmlNode::AppendChild(std::unique_ptr<THtmlNode> child)
{
    child->FParent = this;
    FChildren.push_back(std::move(child));
    return FChildren.back().get();
}

// Replaces the children [first, last); equal bounds only insert. The nodes taken out are destroyed
// with all their descendants, so pointers to them must not be used afterwards.
void THtmlNode::ReplaceChildren(
    qsizetype first, qsizetype last, std::vector<std::unique_ptr<THtmlNode>> nodes)
{
    for (auto &node : nodes)
        node->FParent = this;
    const auto begin = FChildren.begin() + first;
    const auto at = FChildren.erase(begin, FChildren.begin() + last);
    FChildren.insert(at, std::make_move_iterator(nodes.begin()), std::make_move_iterator(nodes.end()));
}

std::vector<std::unique_ptr<THtmlNode>> THtmlNode::TakeChildren()
{
    std::vector<std::unique_ptr<THtmlNode>> out = std::move(FChildren);
    FChildren.clear();
    // The nodes may outlive this one, so they must not keep a pointer to it; ReplaceChildren sets
    // the new parent.
    for (auto &node : out)
        node->FParent = nullptr;
    return out;
}

// Searches the descendants, not the node itself, and gives the first in document order, which is
// why children are pushed last to first. Null when there is none.
THtmlNode *THtmlNode::FindElement(QStringView localName) const
{
    std::vector<const THtmlNode *> pending {this};
    while (!pending.empty()) {
        const THtmlNode *node = pending.back();
        pending.pop_back();
        if (node != this && node->Is(localName))
            return const_cast<THtmlNode *>(node);
        for (auto it = node->FChildren.crbegin(); it != node->FChildren.crend(); ++it)
            pending.push_back(it->get());
    }
    return nullptr;
}

QString THtmlNode::OuterHtml() const
{
    QString out;
    if (IsElement()) {
        AppendStartTag(out, *this);
        if (IsOneOf(*this, VoidElements))
            return out;
        AppendContent(out, *this);
        out += u"</"_s + FName + u'>';
    } else if (FKind == TKind::Document) {
        AppendContent(out, *this);
    } else if (FKind == TKind::Comment) {
        out = u"<!--"_s + FData + u"-->"_s;
    } else if (FKind == TKind::Doctype) {
        out = u"<!DOCTYPE "_s + FData + u'>';
    } else {
        AppendEscaped(out, FData, false);
    }
    return out;
}

QString THtmlNode::InnerHtml() const
{
    QString out;
    AppendContent(out, *this);
    return out;
}

// The fragment is parsed before any child is removed, with this element as its context.
void THtmlNode::SetInnerHtml(const QString &html)
{
    ReplaceChildren(0, qsizetype(FChildren.size()), THtmlDocument::ParseFragment(html, *this));
}

// The text is not parsed, so "<b>" in it stays text. Line breaks become br elements: "a\r\nb"
// gives a text node, one br and a text node. Empty text leaves the element without children.
void THtmlNode::SetInnerText(const QString &text)
{
    std::vector<std::unique_ptr<THtmlNode>> nodes;
    qsizetype start = 0;
    const auto addText = [&nodes](QStringView part) {
        if (part.isEmpty())
            return;
        auto node = std::make_unique<THtmlNode>(TKind::Text);
        node->SetData(part.toString());
        nodes.push_back(std::move(node));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        addText(QStringView(text).sliced(start, i - start));
        nodes.push_back(std::make_unique<THtmlNode>(TKind::Element, u"br"_s));
        // CR LF is one break; without this step it would give two br elements.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    addText(QStringView(text).sliced(start));
    ReplaceChildren(0, qsizetype(FChildren.size()), std::move(nodes));
}

// ---------------------------------------------------------------- document

THtmlDocument::THtmlDocument(const QString &html)
    : FRoot(std::make_unique<THtmlNode>(THtmlNode::TKind::Document))
{
    // The parse's tree points into the text it was given.
    const QByteArray utf8 = BoundedMarkup(html.toUtf8(), &FLeftOut);
    GumboOutput *output = Parse(utf8, GUMBO_TAG_LAST, GUMBO_NAMESPACE_HTML);
    const GumboDocument &document = output->document->v.document;
    // The parser keeps the doctype in fields of the document and not among its children, so it is
    // built here and appended first, ahead of the copied nodes.
    if (document.has_doctype) {
        auto doctype = std::make_unique<THtmlNode>(THtmlNode::TKind::Doctype);
        // The identifiers are kept: they decide how a browser lays the page out.
        QString text = FromUtf8(document.name);
        const QString publicId = FromUtf8(document.public_identifier);
        const QString systemId = FromUtf8(document.system_identifier);
        // Gives 'html PUBLIC "p" "s"' with both identifiers and 'html SYSTEM "s"' with a system
        // identifier alone; the word SYSTEM is not written after a public one.
        if (!publicId.isEmpty())
            text += u" PUBLIC \""_s + publicId + u'"';
        if (!systemId.isEmpty())
            text += (publicId.isEmpty() ? u" SYSTEM \""_s : u" \""_s) + systemId + u'"';
        doctype->SetData(text);
        FRoot->AppendChild(std::move(doctype));
    }
    CopyChildren(*output->document, *FRoot);
    // Possible only now: by this point the names, values and text have been copied into strings of
    // the tree.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

THtmlNode *THtmlDocument::DocumentElement() const
{
    for (const auto &child : FRoot->Children())
        if (child->IsElement())
            return child.get();
    return nullptr;
}

THtmlNode *THtmlDocument::Head() const
{
    THtmlNode *html = DocumentElement();
    if (!html)
        return nullptr;
    for (THtmlNode *child : html->ChildElements())
        if (child->Is(u"head"))
            return child;
    return nullptr;
}

// A page made of frames has a frameset in the place of its body, so either is accepted, whichever
// comes first.
THtmlNode *THtmlDocument::Body() const
{
    THtmlNode *html = DocumentElement();
    if (!html)
        return nullptr;
    for (THtmlNode *child : html->ChildElements())
        if (child->Is(u"body") || child->Is(u"frameset"))
            return child;
    return nullptr;
}

// The root element only; Serialize also writes the doctype and the comments around the root.
QString THtmlDocument::Html() const
{
    const THtmlNode *html = DocumentElement();
    return html ? html->OuterHtml() : QString();
}

QString THtmlDocument::Serialize() const
{
    return FRoot->OuterHtml();
}

// Changes the declaration, not the encoding: Serialize returns a QString, and whoever turns it
// into bytes must use the same charset. Every declaration found in the head is updated, so that no
// two of them disagree.
void THtmlDocument::SetCharset(const QString &charset)
{
    THtmlNode *head = Head();
    if (!head)
        return;
    bool declared = false;
    std::vector<THtmlNode *> pending {head};
    while (!pending.empty()) {
        THtmlNode *node = pending.back();
        pending.pop_back();
        if (node->Is(u"meta")) {
            if (node->HasAttribute(u"charset")) {
                node->SetAttribute(u"charset"_s, charset);
                declared = true;
            } else if (node->Attribute(u"http-equiv").compare(u"content-type", Qt::CaseInsensitive) == 0) {
                node->SetAttribute(u"content"_s, u"text/html; charset="_s + charset);
                declared = true;
            }
        }
        for (const auto &child : node->Children())
            pending.push_back(child.get());
    }
    if (declared)
        return;
    auto meta = std::make_unique<THtmlNode>(THtmlNode::TKind::Element, u"meta"_s);
    meta->SetAttribute(u"charset"_s, charset);
    std::vector<std::unique_ptr<THtmlNode>> nodes;
    nodes.push_back(std::move(meta));
    // Inserted at the very front of the head, since browsers look for the charset only near the
    // start of a page.
    head->ReplaceChildren(0, 0, std::move(nodes));
}

// The context decides what the markup may hold: a td start tag is kept in a tr but dropped in a
// div. The nodes returned have no parent until they are inserted.
std::vector<std::unique_ptr<THtmlNode>> THtmlDocument::ParseFragment(
    const QString &html, const THtmlNode &context)
{
    GumboNamespaceEnum ns = GUMBO_NAMESPACE_HTML;
    if (context.Namespace() == THtmlNode::TNamespace::Svg)
        ns = GUMBO_NAMESPACE_SVG;
    else if (context.Namespace() == THtmlNode::TNamespace::MathMl)
        ns = GUMBO_NAMESPACE_MATHML;
    const QByteArray name = context.LocalName().toLower().toLatin1();
    GumboTag tag = gumbo_tagn_enum(name.constData(), unsigned(name.size()));
    // The parser knows its own elements; any other context parses as an
    // ordinary element's content does.
    if (tag == GUMBO_TAG_UNKNOWN || tag == GUMBO_TAG_LAST)
        tag = GUMBO_TAG_DIV;
    // The depth is counted from the start of the fragment, not from where the context stands in
    // its document, and what is cut is not reported.
    const QByteArray utf8 = BoundedMarkup(html.toUtf8());
    GumboOutput *output = Parse(utf8, tag, ns);
    THtmlNode holder(THtmlNode::TKind::Document);
    // For a fragment, the parser puts the result under a root element of its own making, so only
    // that root's children are copied.
    CopyChildren(*output->root, holder);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return holder.TakeChildren();
}

// Escapes for use between tags. Double quotes are left alone, so the result does not suit a quoted
// attribute value.
QString EscapeHtmlText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    AppendEscaped(out, text, false);
    return out;
}
