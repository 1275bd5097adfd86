#include "engine/DocumentTranslation.h"

#include "engine/HtmlDocument.h"
#include "engine/TextLines.h"
#include "engine/TranslationController.h"

using namespace Qt::StringLiterals;

namespace {

// Elements whose content is never text to translate: code, styles, inert
// templates, and what the author marked so.
bool IsLeftOut(const THtmlNode &element)
{
    return element.Is(u"script") || element.Is(u"style") || element.Is(u"template")
        || element.Attribute(u"translate").compare(u"no", Qt::CaseInsensitive) == 0;
}

bool IsRawTextParent(const THtmlNode &element)
{
    return element.Is(u"xmp") || element.Is(u"iframe") || element.Is(u"noembed") || element.Is(u"noframes")
        || element.Is(u"plaintext");
}

// Whether the element shows text outside its child elements: the rendered
// text of its own text nodes holds more than white space.
bool HasOwnText(const THtmlNode &element)
{
    for (const auto &child : element.Children()) {
        if (child->Kind() != THtmlNode::TKind::Text)
            continue;
        if (!CompactText(child->Data(), true).isEmpty())
            return true;
    }
    return false;
}

// The children [First, Last) between two child elements.
struct TGap
{
    qsizetype First = 0;
    qsizetype Last = 0;
};

// The gaps of an element in order: gap k follows its k-th child element, gap
// 0 comes before the first.
QList<TGap> GapsOf(const THtmlNode &element)
{
    QList<TGap> gaps;
    const auto &children = element.Children();
    qsizetype first = 0;
    for (qsizetype i = 0; i < qsizetype(children.size()); ++i) {
        if (children[size_t(i)]->IsElement()) {
            gaps.append({first, i});
            first = i + 1;
        }
    }
    gaps.append({first, qsizetype(children.size())});
    return gaps;
}

// The markup of the gap's nodes, as the element's inner HTML writes them.
QString GapMarkup(const THtmlNode &element, TGap gap)
{
    QString out;
    const bool raw = IsRawTextParent(element);
    for (qsizetype i = gap.First; i < gap.Last; ++i) {
        const THtmlNode &node = *element.Children()[size_t(i)];
        out += node.Kind() == THtmlNode::TKind::Text && raw ? node.Data() : node.OuterHtml();
    }
    return out;
}

// A piece's white space as the document shows it: each run of it one
// space. Text wrapped in the source keeps its words apart.
QString CollapseSpaces(QStringView markup)
{
    QString out;
    out.reserve(markup.size());
    bool space = false;
    for (const QChar c : markup) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
            space = true;
            continue;
        }
        if (space)
            out += u' ';
        space = false;
        out += c;
    }
    if (space)
        out += u' ';
    return out;
}

// The element's own pieces, cut between its child elements.
void AddPieces(TTransList &list, THtmlNode *element)
{
    const QList<TGap> gaps = GapsOf(*element);
    for (qsizetype slot = 0; slot < gaps.size(); ++slot)
        list.Add(element, CollapseSpaces(GapMarkup(*element, gaps[slot])), TTransData::Piece, slot);
}

// Each piece goes back between the same two child elements it came from,
// in the white space that surrounded it there. The element's children are
// put together once for all its pieces.
void WritePieces(THtmlNode *element, const QList<const TTransData *> &pieces)
{
    const QList<TGap> gaps = GapsOf(*element);
    std::vector<std::vector<std::unique_ptr<THtmlNode>>> translated(size_t(gaps.size()));
    QList<bool> replaced(gaps.size(), false);
    for (const TTransData *run : pieces) {
        if (run->Slot >= gaps.size() || TrimsToNothing(run->DstText))
            continue;
        const QString markup = GapMarkup(*element, gaps[run->Slot]);
        qsizetype lead = 0;
        while (lead < markup.size() && markup[lead].unicode() <= 0x20)
            ++lead;
        qsizetype trail = markup.size();
        while (trail > lead && markup[trail - 1].unicode() <= 0x20)
            --trail;
        translated[size_t(run->Slot)] =
            THtmlDocument::ParseFragment(markup.left(lead) + run->DstText + markup.mid(trail), *element);
        replaced[run->Slot] = true;
    }
    std::vector<std::unique_ptr<THtmlNode>> old = element->TakeChildren();
    std::vector<std::unique_ptr<THtmlNode>> children;
    children.reserve(old.size());
    for (qsizetype slot = 0; slot < gaps.size(); ++slot) {
        const TGap gap = gaps[slot];
        if (replaced[slot]) {
            for (auto &node : translated[size_t(slot)])
                children.push_back(std::move(node));
        } else {
            for (qsizetype i = gap.First; i < gap.Last; ++i)
                children.push_back(std::move(old[size_t(i)]));
        }
        if (gap.Last < qsizetype(old.size()))
            children.push_back(std::move(old[size_t(gap.Last)])); // the child element after the gap
    }
    element->ReplaceChildren(0, 0, std::move(children));
}

} // namespace

void TTransList::Add(THtmlNode *element, const QString &text, quint8 kind, qsizetype slot)
{
    QString flat = text;
    flat.replace(u"\r\n"_s, u" "_s);
    flat.replace(u'\r', u' ');
    flat.replace(u'\n', u' ');
    qsizetype start = 0;
    qsizetype end = flat.size();
    while (start < end && flat[start].unicode() <= 0x20)
        ++start;
    while (end > start && flat[end - 1].unicode() <= 0x20)
        --end;
    if (start == end)
        return;
    FItems.append({QString(), flat.sliced(start, end - start), element, kind, slot});
}

QString CompactText(QStringView text, bool dropSpaces)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r' || (dropSpaces && c == u' '))
            continue;
        out += c;
    }
    return out;
}

void CollectRuns(TTransList &list, THtmlNode *element)
{
    if (!element)
        return;
    // Depth first without recursion, so that documents nested to any depth
    // are walked: an element's own runs are added when its last child is done.
    struct TFrame
    {
        THtmlNode *Element;
        QList<THtmlNode *> Children;
        qsizetype Next = 0;
    };
    std::vector<TFrame> stack;
    const auto enter = [&list, &stack](THtmlNode *node) {
        if (node->TagName() == u"INPUT") {
            list.Add(node, node->Value(), TTransData::InputValue);
            return;
        }
        if (IsLeftOut(*node))
            return;
        stack.push_back({node, node->ChildElements()});
    };
    enter(element);
    while (!stack.empty()) {
        TFrame &frame = stack.back();
        if (frame.Next < frame.Children.size()) {
            enter(frame.Children[frame.Next++]);
            continue;
        }
        THtmlNode *done = frame.Element;
        const bool leaf = frame.Children.isEmpty();
        stack.pop_back();
        if (leaf)
            list.Add(done, done->OuterText(), TTransData::WholeText);
        else if (HasOwnText(*done))
            AddPieces(list, done);
    }
}

QString RunsText(const TTransList &list)
{
    QString out;
    for (qsizetype i = 0; i < list.Count(); ++i)
        out += list.Items(i).SrcText + u"\r\n"_s;
    return out;
}

void MapTranslatedLines(TTransList &list, QStringView translation)
{
    const QList<QStringView> lines = SplitTextLines(translation);
    for (qsizetype i = 0; i < list.Count() && i < lines.size(); ++i)
        list.Items(i).DstText = lines[i].toString();
}

void WriteBackRuns(const TTransList &list)
{
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const TTransData &run = list.Items(i);
        if (run.Kind == TTransData::Piece) {
            // An element's pieces stand together in the list.
            QList<const TTransData *> pieces;
            qsizetype end = i;
            while (end < list.Count() && list.Items(end).Kind == TTransData::Piece
                && list.Items(end).Element == run.Element)
                pieces.append(&list.Items(end++));
            WritePieces(run.Element, pieces);
            i = end - 1;
            continue;
        }
        if (TrimsToNothing(run.DstText))
            continue;
        if (run.Kind == TTransData::WholeText)
            run.Element->SetInnerText(run.DstText);
        else
            run.Element->SetValue(run.DstText);
    }
}

TDocumentTranslation::TDocumentTranslation(THtmlDocument *document, QObject *parent)
    : QObject(parent)
    , FDocument(document)
{ }

bool TDocumentTranslation::TranslateDocument(
    TTranslationController *controller, const QString &srcCode, const QString &dstCode)
{
    if (controller->Busy() || FJob)
        return false;
    FTransList.Clear();
    FRequestCount = 0;
    FFailedCount = 0;
    CollectRuns(FTransList, FDocument->Body());
    if (FTransList.Count() == 0) {
        QMetaObject::invokeMethod(this, &TDocumentTranslation::finished, Qt::QueuedConnection);
        return true;
    }
    TTranslationJob *job = controller->TranslateText(RunsText(FTransList), srcCode, dstCode);
    if (!job)
        return false;
    FJob = job;
    connect(job, &TTranslationJob::finished, this, [this, job] {
        FJob = nullptr;
        FRequestCount = job->RequestCount();
        FFailedCount = job->FailedCount();
        MapTranslatedLines(FTransList, job->Result());
        WriteBackRuns(FTransList);
        Q_EMIT finished();
    });
    return true;
}
