/*
 * Lists history entries that match a search and turns clicks into signals or deletions. Refresh
 * starts a search and keeps its number in FSearch; Found later takes the answer with that number,
 * copies it to FEntries and rebuilds the list from it. Row n of the list is therefore entry n of
 * FEntries, and the click and delete handlers rely on that. Deletions do not touch the list
 * themselves: the history's deleted signal starts a new search.
 */
#include "pages/history/HistoryPage.h"

#include "history/History.h"
#include "look/NewControl.h"
#include "look/QuSpeedButton.h"
#include "look/TextKeys.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One line of the list: the start of the source, an arrow, the start of
// the translation; a document or a run by its name and size.
QString ItemText(const THistoryEntry &entry)
{
    const auto firstLine = [](const QString &text) {
        // The outer trim drops leading blank lines, so the first line with text is taken. A line
        // of 80 characters stays whole; one of 100 becomes 79 and an ellipsis, again 80.
        const QString line = text.trimmed().section(u'\n', 0, 0).trimmed();
        return line.size() > 80 ? line.left(79) + u'…' : line;
    };
    const QString pair = u"[%1 → %2] "_s.arg(entry.SrcCode, entry.DstCode);
    if (entry.Source.isEmpty())
        return pair + u"%1 (%2)"_s.arg(entry.Name).arg(entry.Size);
    return pair + firstLine(entry.Source) + u"  →  "_s + firstLine(entry.Translation);
}

} // namespace

THistoryPage::THistoryPage(THistory *history, QWidget *parent)
    : TQuPaintPanel(parent)
    , FHistory(history)
{
    setObjectName(u"qupnlHistory"_s);
    edtHistSearch = NewControl<QLineEdit>(u"edtHistSearch"_s, this);
    edtHistSearch->setPlaceholderText(u"Search the history"_s);
    edtHistSearch->setClearButtonEnabled(true);
    lstHistory = NewControl<QListWidget>(u"lstHistory"_s, this);
    // The list may measure one item for all of them, which holds as long as an item is a single
    // line of text.
    lstHistory->setUniformItemSizes(true);
    btnHistDelete = NewControl<TQuSpeedButton>(u"btnHistDelete"_s, this);
    btnHistDelete->SetCaption(u"Delete"_s);
    btnHistDelete->setProperty("quilloryTextKey", u"BTN_HIST_DELETE"_s);
    btnHistClear = NewControl<TQuSpeedButton>(u"btnHistClear"_s, this);
    btnHistClear->SetCaption(u"Delete all"_s);
    btnHistClear->setProperty("quilloryTextKey", u"BTN_HIST_CLEAR"_s);
    for (TQuSpeedButton *button : {btnHistDelete, btnHistClear})
        button->setFixedSize(90, 22);
    chkKeepHistory = NewControl<QCheckBox>(u"chkKeepHistory"_s, u"Keep history"_s, this);
    chkKeepHistory->setProperty("quilloryTextKey", u"CHK_HIST_KEEP"_s);
    chkReuse = NewControl<QCheckBox>(u"chkReuse"_s, u"Reuse earlier translations"_s, this);
    chkReuse->setProperty("quilloryTextKey", u"CHK_HIST_REUSE"_s);
    for (QCheckBox *box : {chkKeepHistory, chkReuse}) {
        // Ticked before the connect, so building the page reports no change of the options.
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this,
            [this] { Q_EMIT historyOptionsChanged(chkKeepHistory->isChecked(), chkReuse->isChecked()); });
    }

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edtHistSearch, 1);
    row->addWidget(btnHistDelete);
    row->addWidget(btnHistClear);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *switches = new QHBoxLayout;
    switches->setContentsMargins(0, 0, 0, 0);
    switches->addWidget(chkKeepHistory);
    switches->addWidget(chkReuse);
    switches->addStretch(1);
    layout->addLayout(switches);
    layout->addLayout(row);
    layout->addWidget(lstHistory, 1);

    connect(edtHistSearch, &QLineEdit::textChanged, this, &THistoryPage::edtHistSearchChange);
    connect(lstHistory, &QListWidget::itemClicked, this, &THistoryPage::lstHistoryClick);
    connect(lstHistory, &QListWidget::itemActivated, this, &THistoryPage::lstHistoryClick);
    connect(btnHistDelete, &QAbstractButton::clicked, this, &THistoryPage::btnHistDeleteClick);
    connect(btnHistClear, &QAbstractButton::clicked, this, &THistoryPage::btnHistClearClick);
    if (FHistory) {
        connect(FHistory, &THistory::found, this, &THistoryPage::Found);
        connect(FHistory, &THistory::deleted, this, &THistoryPage::Refresh);
        // A translation kept while the page is shown appears in the list.
        connect(FHistory, &THistory::recorded, this, [this] {
            // isHidden() asks about the page's own state, not whether it can be seen: a page left
            // open in a hidden window still refreshes. A hidden page is brought up to date by the
            // window's Refresh.
            if (!isHidden())
                Refresh();
        });
    }
    // There is no entry to delete until one is clicked; lstHistoryClick enables the button.
    btnHistDelete->setEnabled(false);
    btnHistClear->setEnabled(FHistory != nullptr);
}

void THistoryPage::retranslate(const TLanguageSection &section)
{
    ApplyTextKeys(section, this);
    if (section.Given(u"EDT_HIST_SEARCH"_s))
        edtHistSearch->setPlaceholderText(section.Value(u"EDT_HIST_SEARCH"_s));
    if (section.Given(u"MSG_HIST_CLEAR_ASK"_s))
        FClearAsk = section.Value(u"MSG_HIST_CLEAR_ASK"_s);
    // A list that already shows the old wording keeps it until the next answer arrives in Found.
    if (section.Given(u"MSG_HIST_EMPTY"_s))
        FEmptyText = section.Value(u"MSG_HIST_EMPTY"_s);
}

void THistoryPage::SetHistoryOptions(bool keep, bool reuse)
{
    // Without the blockers, going from both on to both off would first report (false, true), a
    // pair nobody chose, and would send stored values back as if the user had switched them.
    const QSignalBlocker keepBlocker(chkKeepHistory);
    const QSignalBlocker reuseBlocker(chkReuse);
    chkKeepHistory->setChecked(keep);
    chkReuse->setChecked(reuse);
}

void THistoryPage::Refresh()
{
    // The new number makes the answers to earlier searches stale, even when they arrive later.
    if (FHistory)
        FSearch = FHistory->Search(edtHistSearch->text(), ListLimit);
}

void THistoryPage::edtHistSearchChange()
{
    Refresh();
}

void THistoryPage::Found(quint64 request, const QList<THistoryEntry> &entries)
{
    // An answer to a search typed over since is not shown.
    if (request != FSearch)
        return;
    FEntries = entries;
    lstHistory->clear();
    for (const THistoryEntry &entry : entries) {
        auto *item = new QListWidgetItem(ItemText(entry), lstHistory);
        item->setToolTip(entry.Source.isEmpty() ? entry.Name : entry.Source.left(2000));
    }
    // Only an empty search box means that nothing is kept; a search without matches leaves the
    // list bare. This row has no entry in FEntries, so the range checks in the handlers turn it
    // away.
    if (entries.isEmpty() && edtHistSearch->text().isEmpty()) {
        auto *item = new QListWidgetItem(FEmptyText, lstHistory);
        item->setFlags(Qt::NoItemFlags);
    }
    // Clearing the list dropped the clicked row, so the button waits for a new click.
    btnHistDelete->setEnabled(false);
    Q_EMIT listed();
}

void THistoryPage::lstHistoryClick(QListWidgetItem *item)
{
    const int row = lstHistory->row(item);
    if (row < 0 || row >= FEntries.size())
        return;
    btnHistDelete->setEnabled(true);
    // A document or a worksheet run has no text to put back.
    if (!FEntries[row].Source.isEmpty())
        Q_EMIT entryChosen(FEntries[row]);
}

void THistoryPage::btnHistDeleteClick()
{
    btnHistDelete->SetStatusDown(false);
    // -1 when the list has no current row.
    const int row = lstHistory->currentRow();
    if (!FHistory || row < 0 || row >= FEntries.size())
        return;
    FHistory->Delete(FEntries[row].Id);
}

void THistoryPage::btnHistClearClick()
{
    btnHistClear->SetStatusDown(false);
    if (!FHistory)
        return;
    // Asked without a loop of its own: the answer comes by a signal.
    auto *ask = new QMessageBox(
        QMessageBox::Question, windowTitle(), FClearAsk, QMessageBox::Yes | QMessageBox::No, this);
    ask->setObjectName(u"dlgHistClear"_s);
    // The box frees itself once answered; as a child of the page it also goes if the page goes
    // first.
    ask->setAttribute(Qt::WA_DeleteOnClose);
    connect(ask, &QMessageBox::finished, this, [this](int result) {
        if (result == QMessageBox::Yes)
            FHistory->DeleteAll();
    });
    ask->open();
}
