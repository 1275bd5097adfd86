/*
 * Turns the typed column or row list into numbers without duplicates, in the order first named.
 * ParseSelection cuts the text at commas, reads each item as a column name or a decimal number,
 * and hands it to a TSelectionList, which applies the limit. Column names and numbers convert
 * through one shared table, built on first use. The key filters work on single characters and
 * share no state with the parser.
 */
#include "spreadsheet/Selection.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A whole decimal number: blanks before it, a sign, digits, nothing after.
std::optional<int> StrictInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool ok = false;
    const QStringView rest = QStringView(text).mid(i);
    if (rest.isEmpty() || rest.contains(u' '))
        return std::nullopt;
    // isDigit() also accepts digits of other scripts, hence the ASCII test.
    for (qsizetype k = 0; k < rest.size(); ++k)
        if (!(rest[k].isDigit() && rest[k].unicode() < 0x80)
            && !(k == 0 && (rest[k] == u'+' || rest[k] == u'-')))
            return std::nullopt;
    // A lone sign or a value beyond int passes the loop and is refused here.
    const int value = rest.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A range end: its value when it is a whole number, else the digits it
// starts with, else 0.
long long LenientInteger(const QString &text)
{
    if (const auto whole = StrictInteger(text))
        return *whole;
    long long value = 0;
    for (QChar c : text) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            break;
        // Capped at every digit, so a long row of digits cannot overflow and the result still fits
        // the int that ParseSelection casts it to.
        value = std::min<long long>(value * 10 + (c.unicode() - u'0'), std::numeric_limits<int>::max());
    }
    return value;
}

} // namespace

void FillColumnNames(QStringList &list)
{
    list.clear();
    list.reserve(ColumnCount);
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        list.append(QString(QChar(c)));
    // The size test ends both loops: 26 single letters and 230 pairs make 256, the last being
    // "IV".
    for (char16_t first = u'A'; list.size() < ColumnCount; ++first)
        for (char16_t second = u'A'; second <= u'Z' && list.size() < ColumnCount; ++second)
            list.append(QString(QChar(first)) + QChar(second));
}

const QStringList &ColumnNames()
{
    static const QStringList names = [] {
        QStringList list;
        FillColumnNames(list);
        return list;
    }();
    return names;
}

int ColumnNumber(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    // indexOf gives -1 for an unknown name, which becomes 0; "aa" is found at index 26 and gives
    // 27.
    return int(ColumnNames().indexOf(upper)) + 1;
}

QString ColumnLetters(int number)
{
    if (number < 1 || number > ColumnCount)
        throw ESelectionError("column number " + std::to_string(number) + " is outside 1 to 256");
    return ColumnNames().at(number - 1);
}

void TSelectionList::Add(int number)
{
    if (number > FLimit || FMembers.contains(number))
        return;
    FMembers.insert(number);
    FNumbers.append(number);
}

void TSelectionList::AddToSelection(int first, int last)
{
    if (first < 1)
        return;
    if (last < 0) {
        Add(first);
        return;
    }
    // "7-4" selects the same numbers as "4-7", in ascending order.
    if (first > last)
        std::swap(first, last);
    last = std::min(last, FLimit);
    for (int n = first; n <= last; ++n)
        Add(n);
}

QList<int> ParseSelection(TSelectionMode mode, const QString &text, int rowLimit)
{
    TSelectionList list(mode == TSelectionMode::Columns ? ColumnCount : rowLimit);
    // The added comma leaves an empty last piece, which the loop skips. Empty text still yields
    // one empty item: passed over for columns, an ESelectionError for rows.
    const QStringList items = QString(text + u',').split(u',');
    for (qsizetype i = 0; i + 1 < items.size(); ++i) {
        const QString &item = items[i];
        const qsizetype dash = item.indexOf(u'-');
        if (dash < 0) {
            if (mode == TSelectionMode::Columns) {
                list.AddToSelection(ColumnNumber(item));
            } else {
                const auto number = StrictInteger(item);
                if (!number)
                    throw ESelectionError("\"" + item.toStdString() + "\" is not a row number");
                list.AddToSelection(*number);
            }
            continue;
        }
        const QString left = item.left(dash);
        const QString right = item.mid(dash + 1);
        long long first, last;
        if (mode == TSelectionMode::Columns) {
            first = ColumnNumber(left);
            last = ColumnNumber(right);
        } else {
            first = LenientInteger(left);
            last = LenientInteger(right);
        }
        // An end read as 0 drops the whole range, so "B-?" does not select B.
        if (first >= 1 && last >= 1)
            list.AddToSelection(int(first), int(last));
    }
    return list.Numbers();
}

QChar FilterColumnKey(QChar key)
{
    const char16_t c = key.unicode();
    // 8 is the backspace character, let through so that the edit box can still delete.
    if (c == 8 || c == u',' || c == u'-' || c == u'.' || (c >= u'A' && c <= u'Z'))
        return key;
    if (c >= u'a' && c <= u'z')
        return QChar(char16_t(c - 32));
    return {};
}

QChar FilterRowKey(QChar key)
{
    const char16_t c = key.unicode();
    if (c == 8 || c == u',' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9'))
        return key;
    return {};
}
