// The program's face as the program itself loads it: into the font
// configuration on the font loader's thread, before the application's font
// database is first asked.

#include "look/Fonts.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

class TestProgramFont : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void facesFromTheLoader_data();
    void facesFromTheLoader();
    void loaderEndsUnasked();
};

void TestProgramFont::facesFromTheLoader_data()
{
    QTest::addColumn<bool>("bold");
    QTest::newRow("regular") << false;
    QTest::newRow("bold") << true;
}

void TestProgramFont::facesFromTheLoader()
{
    QFETCH(bool, bold);
    if (!QFileInfo::exists(u"/usr/share/wine/fonts/tahoma.ttf"_s))
        QSKIP("Wine's Tahoma is not installed");
    const QString family = LoadProgramFont();
    QCOMPARE(family, u"Tahoma"_s);
    // The configuration has the faces; the application's font database
    // read no file of its own.
    QVERIFY(QFontDatabase::applicationFontFamilies(0).isEmpty());
    QFont font(family);
    font.setPixelSize(16);
    font.setBold(bold);
    const QFontInfo info(font);
    QCOMPARE(info.family(), u"Tahoma"_s);
    QCOMPARE(info.bold(), bold);
    // The face itself, not one made bold by drawing.
    QCOMPARE(info.styleName().startsWith(u"Bold"_s), bold);
}

// A program that ends before it has an application object (a second start
// handing over to the first) does not wait on the loader for ever.
void TestProgramFont::loaderEndsUnasked()
{
    {
        TFontConfigLoader early;
    }
    TFontConfigLoader configured;
    configured.ApplicationMade();
    QVERIFY(!QFontDatabase::families().isEmpty());
}

int main(int argc, char *argv[])
{
    TFontConfigLoader fonts;
    QApplication app(argc, argv);
    fonts.ApplicationMade();
    // The font database is filled before the application goes, on every way out.
    const auto fontsFinished = qScopeGuard([&fonts] { fonts.Finish(); });
    TestProgramFont test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ProgramFont.moc"
