#include "document/DocumentTranslation.h"

#include "document/HtmlDocument.h"
#include "engine/TranslationController.h"
#include "util/TextLines.h"

using namespace Qt::StringLiterals;

namespace {

// Elements whose content is never text to translate: code, styles, inert
// templates, what the author marked so, and what stands for code, input,
// output or variables in the text (paths, commands, names), which is taken
// as marked so.
bool IsLeftOut(const THtmlNode &element)
{
    for (const QStringView name :
        {u"script", u"style", u"template", u"code", u"kbd", u"samp", u"var", u"pre"})
        if (element.Is(name))
            return true;
    return element.Attribute(u"translate").compare(u"no", Qt::CaseInsensitive) == 0;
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

// The text a reader sees in the gap: its text nodes, their entities
// decoded by the parser; comments show nothing.
QString GapText(const THtmlNode &element, TGap gap)
{
    QString out;
    for (qsizetype i = gap.First; i < gap.Last; ++i) {
        const THtmlNode &node = *element.Children()[size_t(i)];
        if (node.Kind() == THtmlNode::TKind::Text)
            out += node.Data();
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
        list.Add(element, CollapseSpaces(GapText(*element, gaps[slot])), TTransData::Piece, slot);
}

// Each piece goes back as text between the same two child elements it came
// from, in the white space that surrounded it there: into the gap's first
// text node with content, the gap's other text nodes keeping only their
// white space. No node is added or taken away, so the element tree stays
// that of the source, and whatever the translation holds is shown as text.
void WritePieces(THtmlNode *element, const QList<const TTransData *> &pieces)
{
    const QList<TGap> gaps = GapsOf(*element);
    for (const TTransData *run : pieces) {
        if (run->Slot >= gaps.size() || TrimsToNothing(run->DstText))
            continue;
        const TGap gap = gaps[run->Slot];
        QList<THtmlNode *> texts;
        for (qsizetype i = gap.First; i < gap.Last; ++i) {
            THtmlNode *node = element->Children()[size_t(i)].get();
            if (node->Kind() == THtmlNode::TKind::Text && !TrimsToNothing(node->Data()))
                texts.append(node);
        }
        if (texts.isEmpty())
            continue;
        const auto leadOf = [](const QString &data) {
            qsizetype lead = 0;
            while (lead < data.size() && data[lead].unicode() <= 0x20)
                ++lead;
            return data.left(lead);
        };
        const auto trailOf = [](const QString &data) {
            qsizetype trail = data.size();
            while (trail > 0 && data[trail - 1].unicode() <= 0x20)
                --trail;
            return data.mid(trail);
        };
        const QString trail = trailOf(texts.last()->Data());
        for (qsizetype i = 1; i < texts.size(); ++i) {
            const QString &data = texts[i]->Data();
            texts[i]->SetData(i + 1 == texts.size() ? trail : leadOf(data) + trailOf(data));
        }
        const QString &first = texts.first()->Data();
        texts.first()->SetData(leadOf(first) + run->DstText + (texts.size() == 1 ? trail : QString()));
    }
}

// A document with its text translated says it is in the language it is
// now in.
void SetLanguage(THtmlDocument &document, const QString &dstCode)
{
    THtmlNode *root = document.DocumentElement();
    if (!root)
        return;
    root->SetAttribute(u"lang"_s, dstCode);
    if (root->HasAttribute(u"xml:lang"))
        root->SetAttribute(u"xml:lang"_s, dstCode);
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
    TTranslationController *controller, const QString &srcCode, const QString &dstCode, const QString &name)
{
    if (controller->Busy() || FJob)
        return false;
    FTransList.Clear();
    FRequestCount = 0;
    FFailedCount = 0;
    FPartCount = 0;
    FFailedParts = 0;
    FFirstFailure.clear();
    FFellBack.clear();
    FMemoryLines = 0;
    FDetected.reset();
    // The title first, as a reader meets it.
    THtmlNode *head = FDocument->Head();
    if (THtmlNode *title = head ? head->FindElement(u"title") : nullptr; title && !IsLeftOut(*title))
        FTransList.Add(title, title->InnerText(), TTransData::WholeText);
    CollectRuns(FTransList, FDocument->Body());
    if (FTransList.Count() == 0) {
        QMetaObject::invokeMethod(this, &TDocumentTranslation::finished, Qt::QueuedConnection);
        return true;
    }
    TTranslationJob *job = controller->TranslateLines(
        RunsText(FTransList), srcCode, dstCode, THistoryNote {TEntryKind::Document, name});
    if (!job)
        return false;
    FJob = job;
    connect(job, &TTranslationJob::finished, this, [this, job, dstCode] {
        FJob = nullptr;
        FRequestCount = job->RequestCount();
        FFailedCount = job->FailedCount();
        FPartCount = job->PartCount();
        FFailedParts = job->FailedParts();
        FFirstFailure = job->FirstFailure();
        FFellBack = job->FellBack();
        FMemoryLines = job->MemoryLines();
        FDetected = job->Detected();
        MapTranslatedLines(FTransList, job->Result());
        WriteBackRuns(FTransList);
        // One that got no translation keeps the language it had.
        if (FFailedParts < FPartCount)
            SetLanguage(*FDocument, dstCode);
        Q_EMIT finished();
    });
    return true;
}
