#pragma once

#include "languages/LanguageCatalogue.h"

#include <QComboBox>
#include <QHash>
#include <QPixmap>

#include <optional>

class QListView;
class QPainter;

// A picture of the program's resources, by the path of the file it was
// made from; a null pixmap when there is none.
QPixmap PicturePixmap(const QString &name);

// The catalogue with its flag pictures, as the pickers draw it.
class TLangList
{
public:
    void SetLanguages(const QList<TLangRec> &langs);
    const QList<TLangRec> &Languages() const { return FLangs; }
    qsizetype Size() const { return FLangs.size(); }
    const TLangRec &At(qsizetype index) const { return FLangs.at(index); }
    // The index of the entry with this code (letter case ignored); -1 when
    // there is none.
    int IndexOfCode(const QString &code) const;
    // The flag picture of an entry; a null pixmap when it has none. Made the
    // first time it is asked for.
    QPixmap Flag(qsizetype index) const;

private:
    QList<TLangRec> FLangs;
    mutable QList<std::optional<QPixmap>> FFlags;
};

// Draws entry index of the catalogue into rect: the highlight colour when
// selected, white otherwise; the flag at (1, 2) from the rect's corner and the
// name flag width + 3 further right.
void cbbSrcDrawItem(QPainter &painter, const TLangList &langs, int index, bool selected, const QRect &rect,
    const QPalette &palette);

// A language picker: one item per catalogue entry, each 15 pixels high and
// drawn as its flag and name. Its list drops down showing at most
// MaxVisibleItems entries and scrolls. Typing into it does nothing; the mouse
// and the arrow keys change it.
class TLangComboBox : public QComboBox
{
    Q_OBJECT

public:
    static constexpr int ItemHeight = 15;
    static constexpr int MaxVisibleItems = 20;

    explicit TLangComboBox(QWidget *parent = nullptr);

    // Fills the picker with one empty item per entry.
    void SetLanguages(const TLangList *langs);
    const TLangList *Languages() const { return FLangs; }

    void showPopup() override;
    // The list the picker drops down, made the first time it is asked for.
    QListView *List();
    bool ListMade() const { return FListMade; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    const TLangList *FLangs = nullptr;
    bool FListMade = false;
};

// Whether a key typed into a picker is let through: only navigation keys.
bool cbbSrcKeyPress(int key, const QString &text);

class TQuSpeedButton;

// A row of two pickers with the swap button between them, as the Text and
// spreadsheet pages have it. The controls are named cbbSrc, btnSwap and
// cbbDst, with the suffix the page gives.
class TLanguagePair : public QObject
{
    Q_OBJECT

public:
    // The row's left edge at x and its top at y on the page.
    TLanguagePair(QWidget *page, const QString &suffix, const TLangList *langs, int x, int y);

    TLangComboBox *Source() const { return FSource; }
    TLangComboBox *Destination() const { return FDestination; }
    TQuSpeedButton *SwapButton() const { return FSwap; }

    // Refills both pickers after the catalogue changed.
    void LanguagesChanged();
    // An index past the catalogue selects nothing, and nothing translates
    // until a language is chosen.
    void Select(int source, int destination);
    // Automatic detection never moves to the destination (swapRefused says
    // so), and nothing moves while either picker has no choice; swapped
    // follows a swap made.
    void Swap();
    void MoveTo(int y);

    // The pairs the engine translates, by catalogue code; none for every
    // pair (the web service). The source list then offers only the languages
    // some pair starts from (automatic detection when a pair starts from
    // "auto"), and the destination list those the chosen source reaches. Indexes stay catalogue indexes:
    // the others are hidden, and a choice that is hidden moves to the first
    // one offered.
    void SetReach(const std::optional<QList<std::pair<QString, QString>>> &pairs);

Q_SIGNALS:
    void swapRefused();
    // The languages were exchanged: the source's was from, the destination's to.
    void swapped(int from, int to);

private:
    void ApplyReach();

    std::optional<QList<std::pair<QString, QString>>> FReach;
    const TLangList *FLangs;
    TLangComboBox *FSource;
    TQuSpeedButton *FSwap;
    TLangComboBox *FDestination;
};
