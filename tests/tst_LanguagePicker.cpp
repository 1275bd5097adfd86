#include "look/LanguagePicker.h"
#include "support/WindowControls.h"

#include <QAbstractItemView>
#include <QListView>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

using namespace Qt::StringLiterals;

// The four pickers of the main window: their lists drop down with at most
// 20 entries showing, scroll, and open around the chosen language.
class TestLanguagePicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listShowsAtMostTwenty_data();
    void listShowsAtMostTwenty();
    void listUnderTheProgramsStyle();
    void listMadeWhenFirstOpened();
    void engineReach();
    void reachListShowsEveryEntry_data();
    void reachListShowsEveryEntry();

private:
    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
};

namespace {

// How many whole entries the open list shows.
int VisibleEntries(const TLangComboBox &picker)
{
    return picker.view()->viewport()->height() / TLangComboBox::ItemHeight;
}

bool CurrentEntryShown(const TLangComboBox &picker)
{
    const QAbstractItemView *view = picker.view();
    const QRect item = view->visualRect(picker.model()->index(picker.currentIndex(), 0));
    return view->viewport()->rect().contains(item);
}

void CheckOpenList(TLangComboBox &picker, int index)
{
    picker.setCurrentIndex(index);
    picker.showPopup();
    QVERIFY(QTest::qWaitForWindowExposed(picker.view()->window()));
    QCOMPARE(picker.count(), 53);
    QVERIFY(VisibleEntries(picker) <= TLangComboBox::MaxVisibleItems);
    QVERIFY(VisibleEntries(picker) >= TLangComboBox::MaxVisibleItems - 1);
    QVERIFY(picker.view()->window()->height() < 53 * TLangComboBox::ItemHeight);
    QVERIFY(picker.view()->verticalScrollBar()->maximum() > 0);
    QVERIFY(CurrentEntryShown(picker));
    // The chosen entry sits near the middle, not at an edge, when the list
    // can scroll that far.
    if (index >= 10 && index <= 42) {
        const int top = picker.view()->indexAt(QPoint(1, 1)).row();
        QVERIFY2(index - top >= 5 && index - top <= 15, qPrintable(u"top %1"_s.arg(top)));
    }
    picker.hidePopup();
}

} // namespace

void TestLanguagePicker::initTestCase()
{
    SetUpWindowTests();
}

void TestLanguagePicker::init()
{
    SetUpWindowTest(FConfig, FService, false);
}

void TestLanguagePicker::cleanup()
{
    FService.reset();
    FConfig.reset();
}

void TestLanguagePicker::listShowsAtMostTwenty_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("source, first entry") << u"btnText"_s << u"cbbSrc"_s << 0;
    QTest::newRow("destination, middle") << u"btnText"_s << u"cbbDst"_s << 30;
    QTest::newRow("spreadsheet source, last") << u"btnExcel"_s << u"cbbSrc2"_s << 52;
    QTest::newRow("spreadsheet destination") << u"btnExcel"_s << u"cbbDst2"_s << 17;
}

void TestLanguagePicker::listShowsAtMostTwenty()
{
    QFETCH(QString, page);
    QFETCH(QString, name);
    QFETCH(int, index);
    auto window = std::make_unique<TFmTrans>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    ShowPage(window, page.toLatin1().constData());
    CheckOpenList(*Ctl<TLangComboBox>(window, name.toLatin1().constData()), index);
}

// The program runs under its own proxy of the platform's style; the
// pickers keep their dropping list under it.
void TestLanguagePicker::listUnderTheProgramsStyle()
{
    QApplication::setStyle(new QProxyStyle);
    auto window = std::make_unique<TFmTrans>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    CheckOpenList(*Ctl<TLangComboBox>(window, "cbbDst"), 25);
}

// A picker's list costs the start nothing: it is made when it first opens
// (or an engine hides entries in it), and then drops down as always.
void TestLanguagePicker::listMadeWhenFirstOpened()
{
    auto window = std::make_unique<TFmTrans>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (const char *name : {"cbbSrc", "cbbDst"})
        QVERIFY2(!Ctl<TLangComboBox>(window, name)->findChild<QAbstractItemView *>(), name);
    CheckOpenList(*Ctl<TLangComboBox>(window, "cbbSrc"), 30);
}

void TestLanguagePicker::engineReach()
{
    TLangList langs;
    langs.SetLanguages(
        {{u"Detect language"_s, u"auto"_s, {}}, {u"English"_s, u"en"_s, {}}, {u"Catalan"_s, u"ca"_s, {}},
            {u"German"_s, u"de"_s, {}}, {u"Portuguese"_s, u"pt"_s, {}}, {u"Spanish"_s, u"es"_s, {}}});
    QWidget page;
    TLanguagePair pair(&page, QString(), &langs, 0, 0);
    pair.LanguagesChanged();
    pair.Select(3, 3); // German to German: neither is offered below
    const auto offered = [](TLangComboBox *picker) {
        QStringList codes;
        auto *model = qobject_cast<QStandardItemModel *>(picker->model());
        auto *view = qobject_cast<QListView *>(picker->view());
        for (int i = 0; i < picker->count(); ++i)
            if (model->item(i)->isEnabled() && !view->isRowHidden(i))
                codes.append(picker->Languages()->At(i).Code);
        return codes;
    };
    pair.SetReach(
        QList<std::pair<QString, QString>> {{u"en"_s, u"es"_s}, {u"en"_s, u"ca"_s}, {u"es"_s, u"pt"_s}});
    QCOMPARE(offered(pair.Source()), (QStringList {u"en"_s, u"es"_s}));
    QCOMPARE(pair.Source()->currentIndex(), 1); // the first offered
    QCOMPARE(offered(pair.Destination()), (QStringList {u"ca"_s, u"es"_s}));
    QCOMPARE(pair.Destination()->currentIndex(), 2);

    // The destination follows the source.
    pair.Source()->setCurrentIndex(5);
    QCOMPARE(offered(pair.Destination()), (QStringList {u"pt"_s}));
    QCOMPARE(pair.Destination()->currentIndex(), 4);
    // A pair the new engine has too is kept.
    pair.SetReach(QList<std::pair<QString, QString>> {{u"es"_s, u"pt"_s}, {u"pt"_s, u"es"_s}});
    QCOMPARE(pair.Source()->currentIndex(), 5);
    QCOMPARE(pair.Destination()->currentIndex(), 4);

    // The web service: every language again, detection included.
    pair.SetReach(std::nullopt);
    QCOMPARE(offered(pair.Source()).size(), 6);
    QCOMPARE(offered(pair.Destination()).size(), 6);
    QCOMPARE(pair.Source()->currentIndex(), 5);
}

using TPairs = QList<std::pair<QString, QString>>;

void TestLanguagePicker::reachListShowsEveryEntry_data()
{
    QTest::addColumn<TPairs>("pairs");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("offered");
    // Apertium's pairs of a Debian system: English reaches Catalan and
    // Spanish, far apart in the catalogue.
    const TPairs apertium = {{u"en"_s, u"ca"_s}, {u"ca"_s, u"en"_s}, {u"en"_s, u"es"_s}, {u"es"_s, u"en"_s},
        {u"es"_s, u"ca"_s}, {u"ca"_s, u"es"_s}, {u"fr"_s, u"es"_s}, {u"es"_s, u"fr"_s}, {u"es"_s, u"pt"_s},
        {u"pt"_s, u"es"_s}};
    QTest::newRow("destinations of English") << apertium << u"en"_s << u"cbbDst"_s << 2;
    QTest::newRow("sources") << apertium << u"en"_s << u"cbbSrc"_s << 5;
    QTest::newRow("destinations of Spanish") << apertium << u"es"_s << u"cbbDst"_s << 4;
    // More than a list shows: it scrolls.
    TPairs wide;
    for (const char *code : {"af", "ar", "be", "bg", "ca", "cs", "cy", "da", "de", "el", "es", "et", "fa",
             "fi", "fr", "ga", "gl", "hi", "hr", "hu", "id", "is", "it", "ja", "ko", "lt", "lv", "mk"})
        wide.append({u"en"_s, QString::fromLatin1(code)});
    QTest::newRow("28 destinations") << wide << u"en"_s << u"cbbDst"_s << 28;
}

// With entries hidden for the engine's reach, the open list shows every
// entry offered, or as many as a list shows and a scroll bar.
void TestLanguagePicker::reachListShowsEveryEntry()
{
    QFETCH(TPairs, pairs);
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(int, offered);
    auto window = std::make_unique<TFmTrans>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    TLanguagePair *pair = Page(window)->Languages();
    pair->SetReach(pairs);
    pair->Source()->setCurrentIndex(LangIndex(*window, source));
    TLangComboBox &picker = *Ctl<TLangComboBox>(window, name.toLatin1().constData());
    picker.showPopup();
    QVERIFY(QTest::qWaitForWindowExposed(picker.view()->window()));
    auto *list = qobject_cast<QListView *>(picker.view());
    QVERIFY(list);
    QList<int> rows;
    for (int i = 0; i < picker.count(); ++i)
        if (!list->isRowHidden(i))
            rows.append(i);
    QCOMPARE(rows.size(), offered);
    int whole = 0;
    for (int row : std::as_const(rows))
        if (list->viewport()->rect().contains(list->visualRect(picker.model()->index(row, 0))))
            ++whole;
    if (offered <= TLangComboBox::MaxVisibleItems) {
        QCOMPARE(whole, offered);
    } else {
        QVERIFY(whole >= TLangComboBox::MaxVisibleItems - 1);
        QVERIFY(list->verticalScrollBar()->isVisible());
        QVERIFY(list->verticalScrollBar()->maximum() > 0);
    }
    picker.hidePopup();
}

QTEST_MAIN(TestLanguagePicker)
#include "tst_LanguagePicker.moc"
