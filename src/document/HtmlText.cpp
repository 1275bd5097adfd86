// The rendered text of elements: what THtmlNode::InnerText gives.

#include "document/HtmlDocument.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr std::u16string_view HiddenElements[] = {u"head", u"script", u"style", u"template", u"noscript"};
constexpr std::u16string_view BlockElements[] = {u"address", u"article", u"aside", u"blockquote", u"body",
    u"caption", u"center", u"dd", u"details", u"dialog", u"dir", u"div", u"dl", u"dt", u"fieldset",
    u"figcaption", u"figure", u"footer", u"form", u"frameset", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6",
    u"header", u"hgroup", u"hr", u"html", u"legend", u"li", u"listing", u"main", u"menu", u"nav", u"ol",
    u"optgroup", u"option", u"p", u"plaintext", u"pre", u"section", u"summary", u"table", u"tbody", u"tfoot",
    u"thead", u"tr", u"ul", u"xmp"};
constexpr std::u16string_view PreformattedElements[] = {
    u"pre", u"textarea", u"listing", u"plaintext", u"xmp"};

// Names are compared exactly, so the lists must stay lower case, as HTML local names are. SVG and
// MathML elements never match, even under a listed name.
bool IsHtmlOneOf(const THtmlNode &node, const auto &names)
{
    if (!node.IsElement() || node.Namespace() != THtmlNode::TNamespace::Html)
        return false;
    // The view borrows the node's own string, so it must not outlive this call.
    const std::u16string_view name(
        reinterpret_cast<const char16_t *>(node.LocalName().utf16()), size_t(node.LocalName().size()));
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool IsCollapsible(QChar c)
{
    // The no-break space is not in this set, so it is kept as ordinary text.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Builds the text: breaks that blocks ask for are held back until text
// follows, so none stand at either end; collapsed white space never starts
// a line or doubles a space.
class TTextBuilder
{
public:
    // Requests merge by taking the larger, not the sum: the end of one P and the start of the next
    // ask for 2 each, and 2 line breaks come out.
    void RequireBreaks(int count) { FPending = std::max(FPending, count); }

    void AppendLineBreak()
    {
        // Breaks still pending from an earlier block go first: a DIV holding "a", then a BR, then
        // "b" gives "a", two line breaks, "b".
        FlushBreaks();
        TrimLineEnd();
        FOut += u'\n';
    }

    void AppendTab()
    {
        FlushBreaks();
        FOut += u'\t';
    }

    void AppendText(QStringView text, bool preformatted)
    {
        if (preformatted) {
            // Flushing for an empty run would write the held breaks with no text after them.
            if (text.isEmpty())
                return;
            FlushBreaks();
            FOut += text;
            return;
        }
        for (const QChar c : text) {
            if (IsCollapsible(c)) {
                // The space is only noted, and the note outlives the call: "a " and " b" from two
                // text nodes give "a b". White space between blocks does not release their pending
                // breaks.
                FSpace = true;
                continue;
            }
            FlushBreaks();
            if (FSpace && !FOut.isEmpty() && FOut.back() != u'\n' && FOut.back() != u' '
                && FOut.back() != u'\t')
                FOut += u' ';
            FSpace = false;
            FOut += c;
        }
    }

    // Pending breaks and a noted space are dropped here. The text is moved out, so this is the
    // last call on a builder.
    QString Take()
    {
        TrimLineEnd();
        return std::move(FOut);
    }

private:
    void FlushBreaks()
    {
        // With nothing written yet, the breaks are discarded rather than kept for later, so the
        // text cannot start with them.
        if (FPending > 0 && !FOut.isEmpty()) {
            TrimLineEnd();
            FOut += QString(FPending, u'\n');
        }
        if (FPending > 0)
            FSpace = false;
        FPending = 0;
    }

    void TrimLineEnd()
    {
        while (!FOut.isEmpty() && FOut.back() == u' ')
            FOut.chop(1);
        FSpace = false;
    }

    QString FOut;
    int FPending = 0;
    bool FSpace = false;
};

// Gathers the text nodes in document order with a stack of its own, so depth costs no recursion.
// Children are pushed last to first, so that the first is popped next.
QString TextContent(const THtmlNode &node)
{
    QString out;
    std::vector<const THtmlNode *> pending {&node};
    while (!pending.empty()) {
        const THtmlNode *next = pending.back();
        pending.pop_back();
        if (next->Kind() == THtmlNode::TKind::Text)
            out += next->Data();
        for (auto it = next->Children().crbegin(); it != next->Children().crend(); ++it)
            pending.push_back(it->get());
    }
    return out;
}

// Only TD and TH siblings after the cell count; text between cells is ignored. A row of a, b and c
// therefore gets tabs after a and b only.
bool IsLastCell(const THtmlNode &cell)
{
    const THtmlNode *row = cell.Parent();
    if (!row)
        return true;
    bool seen = false;
    for (const auto &sibling : row->Children()) {
        if (sibling.get() == &cell)
            seen = true;
        else if (seen && (sibling->Is(u"td") || sibling->Is(u"th")))
            return false;
    }
    return true;
}

} // namespace

QString THtmlNode::InnerText() const
{
    if (!IsElement())
        return FKind == TKind::Text ? FData : QString();
    if (IsHtmlOneOf(*this, HiddenElements))
        return TextContent(*this);

    struct TFrame
    {
        const THtmlNode *Node;
        // Index of the child to visit next; once it equals the number of children, the element is
        // closed.
        size_t Next;
        bool Preformatted;
    };
    TTextBuilder text;
    std::vector<TFrame> stack {{this, 0, IsHtmlOneOf(*this, PreformattedElements)}};
    while (!stack.empty()) {
        // This reference is valid only until the stack is pushed or popped. The closing branch
        // therefore takes the node itself before popping.
        TFrame &frame = stack.back();
        if (frame.Next == frame.Node->Children().size()) {
            const THtmlNode &done = *frame.Node;
            stack.pop_back();
            if (IsHtmlOneOf(done, BlockElements))
                text.RequireBreaks(done.Is(u"p") ? 2 : 1);
            else if ((done.Is(u"td") || done.Is(u"th")) && !IsLastCell(done))
                text.AppendTab();
            continue;
        }
        const bool preformatted = frame.Preformatted;
        const THtmlNode &child = *frame.Node->Children()[frame.Next++];
        if (child.Kind() == TKind::Text) {
            text.AppendText(child.Data(), preformatted);
            continue;
        }
        // A skipped child is never pushed, so its whole subtree adds nothing. The mere presence of
        // the hidden attribute counts, whatever its value.
        if (!child.IsElement() || IsHtmlOneOf(child, HiddenElements) || child.HasAttribute(u"hidden"))
            continue;
        if (child.Is(u"br")) {
            text.AppendLineBreak();
            continue;
        }
        // Blocks ask for breaks on entry and again on closing, so text beside a block is parted
        // from it on both sides.
        if (IsHtmlOneOf(child, BlockElements))
            text.RequireBreaks(child.Is(u"p") ? 2 : 1);
        // Preformatting is inherited: a SPAN inside a PRE keeps its white space too.
        stack.push_back({&child, 0, preformatted || IsHtmlOneOf(child, PreformattedElements)});
    }
    return text.Take();
}
