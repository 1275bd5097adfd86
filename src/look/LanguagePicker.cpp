#include "look/LanguagePicker.h"

#include "languages/Pictures.h"
#include "look/QuSpeedButton.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstring>
#include <functional>

QPixmap PicturePixmap(const QString &name)
{
    const TPicture *picture = FindPicture(name);
    if (!picture)
        return {};
    QImage image(picture->Width, picture->Height, QImage::Format_ARGB32_Premultiplied);
    const qsizetype lineBytes = qsizetype(picture->Width) * 4;
    for (int y = 0; y < picture->Height; ++y)
        std::memcpy(image.scanLine(y), picture->Pixels + y * lineBytes, size_t(lineBytes));
    return QPixmap::fromImage(std::move(image));
}

void TLangList::SetLanguages(const QList<TLangRec> &langs)
{
    FLangs = langs;
    FFlags = QList<std::optional<QPixmap>>(langs.size());
}

QPixmap TLangList::Flag(qsizetype index) const
{
    if (index < 0 || index >= FFlags.size())
        return {};
    std::optional<QPixmap> &flag = FFlags[index];
    if (!flag)
        flag = FLangs.at(index).Flag.isEmpty() ? QPixmap() : PicturePixmap(FLangs.at(index).Flag);
    return *flag;
}

void cbbSrcDrawItem(QPainter &painter, const TLangList &langs, int index, bool selected, const QRect &rect,
    const QPalette &palette)
{
    const QColor back = selected ? palette.color(QPalette::Highlight) : QColor(Qt::white);
    painter.fillRect(rect, back);
    if (index < 0 || index >= langs.Size())
        return;
    const QPixmap flag = langs.Flag(index);
    if (!flag.isNull())
        painter.drawPixmap(rect.left() + 1, rect.top() + 2, flag);
    QRect text = rect;
    text.setLeft(rect.left() + flag.width() + 3);
    painter.save();
    painter.setClipRect(text);
    painter.setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, langs.At(index).Name);
    painter.restore();
}

namespace {

class TLangItemDelegate : public QStyledItemDelegate
{
public:
    TLangItemDelegate(const TLangComboBox *combo)
        : QStyledItemDelegate(const_cast<TLangComboBox *>(combo))
        , FCombo(combo)
    { }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!FCombo->Languages())
            return;
        cbbSrcDrawItem(*painter, *FCombo->Languages(), index.row(), option.state & QStyle::State_Selected,
            option.rect, option.palette);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), TLangComboBox::ItemHeight);
    }

private:
    const TLangComboBox *FCombo;
};

// Styles that open a combo box's list as a menu over the box (Fusion among
// them) show every entry at once and ignore the visible-item bound; the
// pickers' lists drop down and scroll instead.
class TDropDownListStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The Swap button, which shows its arrows where a caption would be.
class TSwapButton : public TQuSpeedButton
{
public:
    TSwapButton(const QPixmap &glyph, QWidget *parent)
        : TQuSpeedButton(parent)
        , FGlyph(glyph)
    { }

protected:
    void DrawCaption(QPainter &p, const QRect &r, const QColor &) override
    {
        const int gx = r.left() + (r.width() - FGlyph.width()) / 2;
        const int gy = r.top() + (r.height() - FGlyph.height()) / 2;
        p.drawPixmap(gx, gy, FGlyph);
    }

private:
    QPixmap FGlyph;
};

} // namespace

TLangComboBox::TLangComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setFrame(false);
    setMaxVisibleItems(MaxVisibleItems);
}

QListView *TLangComboBox::List()
{
    // The list is made when first needed, with the style that drops it
    // down (a combo box makes its list whenever its style changes, so the
    // style comes with it; a list made before it would keep the platform
    // style's way, without a scroll bar); our items draw themselves in it.
    if (!FListMade) {
        FListMade = true;
        // One style serves every picker: each style made costs the platform
        // style it stands on.
        static QPointer<TDropDownListStyle> listStyle;
        if (!listStyle) {
            listStyle = new TDropDownListStyle;
            listStyle->setParent(QCoreApplication::instance());
        }
        setStyle(listStyle);
        setItemDelegate(new TLangItemDelegate(this));
    }
    return qobject_cast<QListView *>(view());
}

void TLangComboBox::showPopup()
{
    QListView *list = List();
    // Qt sizes the list by its first maxVisibleItems rows, and counts the
    // rows hidden for the engine's reach among them (with no height): the
    // list would show only the entries that fall among those. It is sized
    // by the rows up to the MaxVisibleItems-th one shown instead, and
    // scrolls beyond it.
    int rows = 0;
    if (list) {
        int shown = 0;
        while (rows < count() && shown < MaxVisibleItems)
            if (!list->isRowHidden(rows++))
                ++shown;
    }
    setMaxVisibleItems(std::max(rows, MaxVisibleItems));
    QComboBox::showPopup();
    setMaxVisibleItems(MaxVisibleItems);
    // It opens with the current entry in its middle, where the scrolling allows.
    if (currentIndex() >= 0)
        view()->scrollTo(model()->index(currentIndex(), modelColumn()), QAbstractItemView::PositionAtCenter);
}

void TLangComboBox::SetLanguages(const TLangList *langs)
{
    FLangs = langs;
    clear();
    if (!langs)
        return;
    for (qsizetype i = 0; i < langs->Size(); ++i)
        addItem(QString());
}

void TLangComboBox::paintEvent(QPaintEvent *)
{
    // The frame and arrow as the style has them, the current entry as the list draws it.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (!FLangs)
        return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const QRect item(
        field.left(), field.top() + (field.height() - ItemHeight) / 2, field.width(), ItemHeight);
    cbbSrcDrawItem(painter, *FLangs, currentIndex(), hasFocus(), item, palette());
}

bool cbbSrcKeyPress(int key, const QString &text)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_F4:
        return true;
    default:
        return text.isEmpty() && key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter;
    }
}

void TLangComboBox::keyPressEvent(QKeyEvent *event)
{
    if (!cbbSrcKeyPress(event->key(), event->text())) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

TLanguagePair::TLanguagePair(QWidget *page, const QString &suffix, const TLangList *langs, int x, int y)
    : QObject(page)
    , FLangs(langs)
    , FSource(new TLangComboBox(page))
    , FSwap(new TSwapButton(PicturePixmap(QStringLiteral(":/swap.png")), page))
    , FDestination(new TLangComboBox(page))
{
    FSource->setObjectName(QStringLiteral("cbbSrc") + suffix);
    FSource->setGeometry(x, y, 137, 21);
    FSwap->setObjectName(QStringLiteral("btnSwap") + suffix);
    FSwap->setGeometry(x + 139, y, 23, 21);
    FSwap->setToolTip(QStringLiteral("Swap translation language"));
    FDestination->setObjectName(QStringLiteral("cbbDst") + suffix);
    FDestination->setGeometry(x + 165, y, 137, 21);

    connect(FSwap, &QAbstractButton::clicked, this, [this, page] {
        FSwap->SetStatusDown(false);
        Swap();
        page->setFocus();
    });
}

int TLangList::IndexOfCode(const QString &code) const
{
    if (code.isEmpty())
        return -1;
    for (qsizetype i = 0; i < FLangs.size(); ++i)
        if (FLangs.at(i).Code.compare(code, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void TLanguagePair::LanguagesChanged()
{
    for (TLangComboBox *picker : {FSource, FDestination}) {
        picker->clear();
        picker->SetLanguages(FLangs);
    }
    ApplyReach();
}

void TLanguagePair::SetReach(const std::optional<QList<std::pair<QString, QString>>> &pairs)
{
    const bool first = !FReach && pairs;
    FReach = pairs;
    ApplyReach();
    if (first)
        connect(FSource, &QComboBox::currentIndexChanged, this, &TLanguagePair::ApplyReach);
}

void TLanguagePair::ApplyReach()
{
    const auto show = [](TLangComboBox *picker, const std::function<bool(const QString &)> &offered) {
        auto *model = qobject_cast<QStandardItemModel *>(picker->model());
        // The list is made when an entry is to be hidden in it; one not
        // made yet hides none.
        QListView *view = picker->ListMade() ? picker->List() : nullptr;
        int firstOffered = -1;
        for (int i = 0; i < picker->count(); ++i) {
            const bool on = offered(picker->Languages()->At(i).Code);
            if (QStandardItem *item = model ? model->item(i) : nullptr)
                item->setEnabled(on);
            if (!on && !view)
                view = picker->List();
            if (view)
                view->setRowHidden(i, !on);
            if (on && firstOffered < 0)
                firstOffered = i;
        }
        const int current = picker->currentIndex();
        if (current >= 0 && !offered(picker->Languages()->At(current).Code))
            picker->setCurrentIndex(firstOffered);
    };
    if (!FLangs || FSource->count() == 0)
        return;
    if (!FReach) {
        const auto all = [](const QString &) { return true; };
        show(FSource, all);
        show(FDestination, all);
        return;
    }
    const QList<std::pair<QString, QString>> &pairs = *FReach;
    show(FSource, [&pairs](const QString &code) {
        return std::any_of(pairs.cbegin(), pairs.cend(), [&code](const auto &p) { return p.first == code; });
    });
    const QString source =
        FSource->currentIndex() >= 0 ? FLangs->At(FSource->currentIndex()).Code : QString();
    show(FDestination, [&pairs, &source](const QString &code) {
        return std::any_of(pairs.cbegin(), pairs.cend(),
            [&](const auto &p) { return p.first == source && p.second == code; });
    });
}

void TLanguagePair::Select(int source, int destination)
{
    const std::pair<TLangComboBox *, int> choices[] = {{FSource, source}, {FDestination, destination}};
    for (const auto &[picker, index] : choices)
        picker->setCurrentIndex(index >= 0 && index < picker->count() ? index : -1);
}

void TLanguagePair::Swap()
{
    if (FSource->currentIndex() == 0 && FDestination->currentIndex() >= 0)
        Q_EMIT swapRefused();
    if (FSource->currentIndex() <= 0 || FDestination->currentIndex() < 0)
        return;
    const int s = FSource->currentIndex();
    const int d = FDestination->currentIndex();
    FSource->setCurrentIndex(d);
    FDestination->setCurrentIndex(s);
    Q_EMIT swapped(s, d);
}

void TLanguagePair::MoveTo(int y)
{
    for (QWidget *w : std::initializer_list<QWidget *> {FSource, FSwap, FDestination})
        w->move(w->x(), y);
}
