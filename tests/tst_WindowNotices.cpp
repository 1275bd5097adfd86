/*
 * Drives a real TFmTrans window with settings it cannot use and reads back the balloons it raises.
 * Each test first writes a settings store into a temporary directory, sets environment variables
 * where needed, and only then builds the window. It then clicks the translate button or just shows
 * the window, and compares the accessible names of the visible balloons with the expected text. A
 * loopback service records requests, so a test can also prove that nothing was sent.
 */
#include "languages/LanguageCatalogue.h"
#include "look/Fonts.h"
#include "look/LanguagePicker.h"
#include "look/QuSpeedButton.h"
#include "panes/DocumentPane.h"
#include "support/TestService.h"
#include "support/WindowControls.h"
#include "window/FmTrans.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The balloons on the screen, by the text each carries as its accessible name.
QStringList VisibleBalloons()
{
    QStringList found;
    // This looks at the whole process, so a balloon left open by an earlier step or test is
    // counted too; callers close old ones before they expect a new one.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->accessibleName().isEmpty())
            found.append(w->accessibleName());
    return found;
}

} // namespace

// What the window says of settings it cannot use, and that it does not
// translate with a service the user did not choose.
class TestWindowNotices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void refusedServiceSetting_data();
    void refusedServiceSetting();
    void damagedStoreIsSaidOnFirstShow();

private:
    void WriteStore(const QByteArray &values) const;

    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
};

void TestWindowNotices::initTestCase()
{
    SetUpWindowTests();
}

void TestWindowNotices::init()
{
    SetUpWindowTest(FConfig, FService, false);
}

void TestWindowNotices::cleanup()
{
    // A balloon still open here would be found by the next test's VisibleBalloons() and taken for
    // its own.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!w->accessibleName().isEmpty())
            w->close();
    FService.reset();
    FConfig.reset();
}

// The values land directly under the quillory key, unless they open a section of their own, as
// refusedServiceSetting() does for Service. Needs the directory made by init(), and must run
// before the window is built.
void TestWindowNotices::WriteStore(const QByteArray &values) const
{
    QVERIFY(QDir().mkpath(FConfig->filePath(u"Quillory"_s)));
    QFile file(FConfig->filePath(u"Quillory/user.reg"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory]\n" + values);
}

void TestWindowNotices::refusedServiceSetting_data()
{
    QTest::addColumn<QByteArray>("variable"); // set to value when not empty
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("stored"); // the Service key's values
    QTest::addColumn<QString>("said"); // part of the balloon's text

    QTest::newRow("QUILLORY_SERVICE")
        << QByteArray("QUILLORY_SERVICE") << QByteArray("ftp://nowhere") << QByteArray()
        << u"QUILLORY_SERVICE: invalid service address \"ftp://nowhere\""_s;
    QTest::newRow("QUILLORY_TIMEOUT_MS")
        << QByteArray("QUILLORY_TIMEOUT_MS") << QByteArray("soon") << QByteArray()
        << u"QUILLORY_TIMEOUT_MS: invalid time-out \"soon\""_s;
    // The test writes the loopback address first, so this store holds Address twice, and the
    // balloon has to quote the later one, mailto:x.
    QTest::newRow("stored address") << QByteArray() << QByteArray()
                                    << QByteArray("\"Address\"=\"mailto:x\"\n")
                                    << u"Service\\Address: invalid service address \"mailto:x\""_s;
    QTest::newRow("stored time-out") << QByteArray() << QByteArray()
                                     << QByteArray("\"TimeoutMs\"=dword:00000000\n")
                                     << u"Service\\TimeoutMs: invalid time-out \"0\""_s;
}

// The text goes nowhere, not to the default service, and the balloon names
// the setting and its value.
void TestWindowNotices::refusedServiceSetting()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, stored);
    QFETCH(QString, said);

    // The loopback service stands where the translation would go otherwise.
    WriteStore("\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory\\Service]\n\"Address\"=\""
        + FService->Address().toUtf8() + "\"\n" + stored);
    // Rows about the store leave the variable empty and change nothing in the environment.
    if (!variable.isEmpty())
        qputenv(variable.constData(), value);

    TFmTrans window;
    window.show();
    Ctl<TLangComboBox>(window, "cbbSrc")->setCurrentIndex(LangIndex(window, u"en"_s));
    Ctl<TLangComboBox>(window, "cbbDst")->setCurrentIndex(LangIndex(window, u"de"_s));
    Ctl<TQuWebBrowser>(window, "quwbSrc")->SetText(u"private words"_s);
    Ctl<TQuSpeedButton>(window, "btnTrans")->Click();

    QTRY_VERIFY(!VisibleBalloons().isEmpty());
    const QString text = VisibleBalloons().constFirst();
    QVERIFY2(text.contains(said), qPrintable(text));
    // Gives a request sent by mistake time to arrive; checked at once, the empty list would prove
    // little.
    QTest::qWait(200);
    QVERIFY(FService->RequestTexts().isEmpty());
    QVERIFY(Ctl<TQuSpeedButton>(window, "btnTrans")->isEnabled());
    QCOMPARE(Ctl<TQuWebBrowser>(window, "quwbDst")->GetText(), QString());
}

void TestWindowNotices::damagedStoreIsSaidOnFirstShow()
{
    // Two kinds of damage: LastSrc has type 4, a DWORD, but one byte instead of four, so it is
    // named in the notice; "garbage" is no value line at all and makes up the count of 1.
    WriteStore("\"LastSrc\"=hex(4):03\ngarbage\n");
    qputenv("QUILLORY_SERVICE", FService->Address().toUtf8());
    TFmTrans window;
    QCOMPARE(window.StoreNotice(),
        u"These settings could not be read and keep their defaults: LastSrc "
        u"1 lines of the settings file could not be read; the file is copied aside before it is next saved"_s);
    window.show();
    QTRY_COMPARE(VisibleBalloons(), QStringList {window.StoreNotice()});

    // The first save, here of the language pair (the empty source pane is
    // not sent), keeps the file aside and says where.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!w->accessibleName().isEmpty())
            w->close();
    Ctl<TLangComboBox>(window, "cbbSrc")->setCurrentIndex(LangIndex(window, u"en"_s));
    Ctl<TLangComboBox>(window, "cbbDst")->setCurrentIndex(LangIndex(window, u"de"_s));
    Ctl<TQuSpeedButton>(window, "btnTrans")->Click();
    // Read straight after the click, so the copy has to be made within it. The entries are bare
    // file names, which is why the balloon's text is compared by its ending.
    const QStringList copies = QDir(FConfig->filePath(u"Quillory"_s)).entryList({u"user.reg.damaged-*"_s});
    QCOMPARE(copies.size(), 1);
    QTRY_COMPARE(VisibleBalloons().size(), 1);
    QVERIFY(VisibleBalloons().constFirst().startsWith(
        u"The settings file could not be read whole; it is kept as "_s));
    QVERIFY(VisibleBalloons().constFirst().endsWith(copies.first()));
}

QTEST_MAIN(TestWindowNotices)
#include "tst_WindowNotices.moc"
