#pragma once

#include "history/HistoryEntry.h"
#include "languages/LanguageData.h"
#include "look/QuPanel.h"

#include <QList>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMessageBox;
class THistory;
class TQuSpeedButton;

// The History page: the translations kept, newest first, filtered as the
// user types by words of their sources or translations. A click puts an
// entry back into the Text page; entries are deleted one at a time or all
// together. Every query goes to the history's thread and is answered by a
// signal; only the answer to the latest search is shown.
class THistoryPage : public TQuPaintPanel
{
    Q_OBJECT

public:
    // At most this many entries are listed for a search.
    static constexpr int ListLimit = 200;

    explicit THistoryPage(THistory *history, QWidget *parent = nullptr);

    void retranslate(const TLanguageSection &section);
    // Lists the entries that match the search box again; the window calls it
    // when it shows the page.
    void Refresh();
    // "Keep history" and "Reuse earlier translations" as stored.
    void SetHistoryOptions(bool keep, bool reuse);
    // The entries listed, in their order.
    const QList<THistoryEntry> &Entries() const { return FEntries; }

    void edtHistSearchChange();
    void lstHistoryClick(QListWidgetItem *item);
    void btnHistDeleteClick();
    void btnHistClearClick();

Q_SIGNALS:
    // An entry was chosen to be put back into the Text page.
    void entryChosen(const THistoryEntry &entry);
    // The list shows the answer to a search.
    void listed();
    // "Keep history" or "Reuse earlier translations" was switched.
    void historyOptionsChanged(bool keep, bool reuse);

private:
    void Found(quint64 request, const QList<THistoryEntry> &entries);

    THistory *FHistory;
    QLineEdit *edtHistSearch = nullptr;
    QListWidget *lstHistory = nullptr;
    TQuSpeedButton *btnHistDelete = nullptr;
    TQuSpeedButton *btnHistClear = nullptr;
    QCheckBox *chkKeepHistory = nullptr;
    QCheckBox *chkReuse = nullptr;
    QList<THistoryEntry> FEntries;
    quint64 FSearch = 0; // the search whose answer is waited for
    QString FClearAsk = QStringLiteral("Delete every entry of the history and the translation memory?");
    QString FEmptyText = QStringLiteral("No translation kept yet.");
};
