/*
 * Opens the main window once per interface language, brings it to its smallest size, visits the
 * three pages and measures the visible labels and buttons. Misfit turns one control into a message
 * or an empty string, and textsFit collects the messages of all pages before it judges, so one run
 * names each misfit of a language and not just the first. The configuration folder and the test
 * service are set up before each row and dropped after the row's window is gone.
 */
#include "languages/LanguageData.h"
#include "look/QuSpeedButton.h"
#include "support/TestService.h"
#include "support/WindowControls.h"
#include "window/FmTrans.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Every text of the three pages fits its control in each interface language,
// at the window's smallest size. With QUILLORY_SCREENSHOTS set to a folder,
// each page is also saved there as a picture, one per language.
class TestInterfaceFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void textsFit_data();
    void textsFit();

private:
    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
};

void TestInterfaceFit::initTestCase()
{
    SetUpWindowTests();
}

void TestInterfaceFit::init()
{
    SetUpWindowTest(FConfig, FService);
}

void TestInterfaceFit::cleanup()
{
    // The service goes first and the folder after it, the same order in which the members would be
    // destroyed.
    FService.reset();
    FConfig.reset();
}

void TestInterfaceFit::textsFit_data()
{
    QTest::addColumn<QString>("langId");
    // The name labels the row in the report; the id is the four-digit hexadecimal text
    // LoadLanguageData takes, with its letters in upper case.
    const std::pair<const char *, const char *> languages[] = {{"English", "0409"}, {"German", "0407"},
        {"French", "040C"}, {"Spanish", "0C0A"}, {"Italian", "0410"}, {"Portuguese", "0416"},
        {"Russian", "0419"}, {"Japanese", "0411"}, {"Chinese (Simplified)", "0804"},
        {"Chinese (Traditional)", "0404"}};
    for (const auto &[name, id] : languages)
        QTest::newRow(name) << QString::fromLatin1(id);
}

namespace {

// Why a control's text does not fit, or nothing when it does: wider than the
// control, or the control reaching past its page.
QString Misfit(QWidget *control, QWidget *page)
{
    // A measure that stays 0 can't exceed a control's size, so a wrapped label is judged by its
    // height alone and the other controls by their width alone.
    int needed = 0;
    int height = 0;
    QString text;
    if (auto *label = qobject_cast<QLabel *>(control)) {
        text = label->text();
        if (label->wordWrap())
            height = label->heightForWidth(label->width());
        else
            needed = label->sizeHint().width();
    } else if (auto *button = qobject_cast<TQuSpeedButton *>(control)) {
        text = button->Caption();
        // The caption's own width plus 4 pixels: a caption of 60 pixels needs 64, so it fits a
        // button of 64 but not one of 63.
        needed = button->fontMetrics().horizontalAdvance(text) + 4;
    } else if (auto *box = qobject_cast<QAbstractButton *>(control)) {
        text = box->text();
        needed = box->sizeHint().width();
    }
    // Controls without words (the pane tools, which show as the window
    // widens) are not this test's.
    if (text.isEmpty())
        return {};
    // mapTo needs the page to be an ancestor of the control; it may be several levels up.
    const QRect onPage(control->mapTo(page, QPoint()), control->size());
    if (!page->rect().contains(onPage))
        return u"%1 \"%2\" reaches past its page (%3 on a page of %4 x %5)"_s.arg(control->objectName(), text)
            .arg(u"%1,%2 %3x%4"_s.arg(onPage.x()).arg(onPage.y()).arg(onPage.width()).arg(onPage.height()))
            .arg(page->width())
            .arg(page->height());
    if (needed > control->width())
        return u"%1 \"%2\" needs %3 pixels, has %4"_s.arg(control->objectName(), text)
            .arg(needed)
            .arg(control->width());
    if (height > control->height())
        return u"%1 \"%2\" needs %3 rows of pixels, has %4"_s.arg(control->objectName(), text)
            .arg(height)
            .arg(control->height());
    return {};
}

} // namespace

void TestInterfaceFit::textsFit()
{
    QFETCH(QString, langId);
    const auto lines = LoadLanguageData(langId);
    QVERIFY(lines);
    auto w = std::make_unique<TFmTrans>();
    // The texts go in before the resize, and measuring waits until the window is exposed, when the
    // layout has worked with both.
    w->ApplyLanguageSection(TLanguageSection(*lines));
    w->resize(MinClientWidth, MinClientHeight);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    const QString shots = qEnvironmentVariable("QUILLORY_SCREENSHOTS");
    QStringList misfits;
    const std::pair<const char *, const char *> pages[] = {
        {"btnText", "qupnlText"}, {"btnExcel", "qupnlExcel"}, {"btnOption", "qupnlOption"}};
    for (const auto &[button, name] : pages) {
        ShowPage(w, button);
        QWidget *page = Ctl<QWidget>(w, name);
        QVERIFY(page->isVisible());
        // The page buttons belong to every page.
        QList<QWidget *> controls = {
            Ctl<QWidget>(w, "btnText"), Ctl<QWidget>(w, "btnExcel"), Ctl<QWidget>(w, "btnOption")};
        // The search goes through all nested panels; isVisibleTo leaves out what is hidden inside
        // the page.
        for (QWidget *control : page->findChildren<QWidget *>())
            if (control->isVisibleTo(page)
                && (qobject_cast<QLabel *>(control) || qobject_cast<QAbstractButton *>(control)
                    || qobject_cast<TQuSpeedButton *>(control)))
                controls.append(control);
        for (QWidget *control : std::as_const(controls)) {
            // A direct child of the window does not lie in the page, so it is held against the
            // window's own rectangle.
            const QString misfit = Misfit(control, control->parentWidget() == w.get() ? w.get() : page);
            if (!misfit.isEmpty())
                misfits.append(u"%1: %2"_s.arg(QString::fromLatin1(name), misfit));
        }
        // Saved before the verdict, so a language that fails has its pictures too, such as
        // 0407-qupnlExcel.png.
        if (!shots.isEmpty())
            w->grab().save(QDir(shots).filePath(u"%1-%2.png"_s.arg(langId, QString::fromLatin1(name))));
    }
    QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(u'\n')));
}

QTEST_MAIN(TestInterfaceFit)
#include "tst_InterfaceFit.moc"
