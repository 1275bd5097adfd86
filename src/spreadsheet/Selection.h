#pragma once

#include <QChar>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <stdexcept>

// The columns or rows of a worksheet to translate, as typed on the Excel
// page: "A,B-D" or "2,4-7".

enum class TSelectionMode
{
    Columns,
    Rows,
};

// A selection that cannot be read; the run that asked for it ends.
class ESelectionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int ColumnCount = 256;
inline constexpr int DefaultRowLimit = 1048576;

// "A" to "Z", "AA" to "IV": the 256 column names in order.
void FillColumnNames(QStringList &list);
const QStringList &ColumnNames();
// The number of a column name in any case, 0 when it is none.
int ColumnNumber(const QString &text);
// The name of a column from 1 to 256; other numbers throw ESelectionError.
QString ColumnLetters(int number);

// The numbers named so far, in the order first named, each once.
class TSelectionList
{
public:
    explicit TSelectionList(int limit = DefaultRowLimit)
        : FLimit(limit)
    { }
    bool InSelection(int number) const { return FMembers.contains(number); }
    // A single number (last below 0) or a range in either direction; numbers
    // below 1 or above the limit are left out.
    void AddToSelection(int first, int last = -1);
    const QList<int> &Numbers() const { return FNumbers; }

private:
    void Add(int number);

    int FLimit;
    QList<int> FNumbers;
    QSet<int> FMembers;
};

// Columns: names that are not columns and malformed ranges are passed over.
// Rows: a single item that is not a whole number throws ESelectionError;
// range ends are read leniently ("2.5" is 2). Rows above rowLimit are left
// out, so no range can ask for an endless list.
QList<int> ParseSelection(TSelectionMode mode, const QString &text, int rowLimit = DefaultRowLimit);

// The key filters of the two edit boxes: the character to insert, or a null
// QChar when the key is refused. Column letters come out in upper case.
QChar FilterColumnKey(QChar key);
QChar FilterRowKey(QChar key);
