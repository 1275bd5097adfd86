#include "backend/TranslationBackend.h"

using namespace Qt::StringLiterals;

namespace {

const std::pair<TEngineKind, const char16_t *> EngineNames[] = {
    {TEngineKind::Web, u"web"},
    {TEngineKind::Apertium, u"apertium"},
    {TEngineKind::Apy, u"apy"},
    {TEngineKind::LibreTranslate, u"libretranslate"},
};

// Where to cut a line too long for one piece, at most at maxChars: after the
// last sentence's end, else after the last space, else at maxChars.
qsizetype CutPoint(QStringView line, qsizetype maxChars)
{
    const QStringView head = line.first(maxChars);
    for (qsizetype i = head.size() - 1; i > maxChars / 2; --i) {
        if (head[i] == u' ' && (head[i - 1] == u'.' || head[i - 1] == u'!' || head[i - 1] == u'?'))
            return i + 1;
    }
    const qsizetype space = head.lastIndexOf(u' ');
    return space > 0 ? space + 1 : maxChars;
}

} // namespace

QString EngineName(TEngineKind kind)
{
    for (const auto &[each, name] : EngineNames)
        if (each == kind)
            return QString::fromUtf16(name);
    return {};
}

std::optional<TEngineKind> ParseEngineName(const QString &name)
{
    for (const auto &[kind, each] : EngineNames)
        if (name.trimmed().compare(QStringView(each), Qt::CaseInsensitive) == 0)
            return kind;
    return std::nullopt;
}

TTranslationPlan PlanInPieces(const QString &text, qsizetype maxChars)
{
    TTranslationPlan plan;
    QString piece;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        end = end < 0 ? text.size() : end + 1;
        QStringView line = QStringView(text).sliced(start, end - start);
        start = end;
        // A piece ends at a paragraph's end where it can, so that no sentence
        // is cut in two; else at a line's end once it is twice the size.
        const bool paragraphEnd = piece.endsWith(u"\n\n"_s) || piece.endsWith(u"\n\r\n"_s);
        if (!piece.isEmpty() && piece.size() + line.size() > maxChars
            && (paragraphEnd || piece.size() + line.size() > 2 * maxChars))
            plan.AddRequest(std::exchange(piece, {}));
        while (line.size() > maxChars) {
            const qsizetype cut = CutPoint(line, maxChars);
            plan.AddRequest(line.first(cut).toString());
            line = line.sliced(cut);
        }
        piece += line;
    }
    if (!piece.isEmpty())
        plan.AddRequest(piece);
    return plan;
}
