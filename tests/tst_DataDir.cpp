#include "platform/DataDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The data folder is found beside the programs' folder, as installed and in
// the build folder alike.
class TestDataDir : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void installedBesideBin();
    void buildFolderOtherwise();
    void thisProgramFindsTheBuilds();
};

void TestDataDir::installedBesideBin()
{
    QTemporaryDir prefix;
    QVERIFY(QDir(prefix.path()).mkpath(u"bin"_s));
    QVERIFY(QDir(prefix.path()).mkpath(u"share/quillory"_s));
    const QString expected = QDir(prefix.filePath(u"share/quillory"_s)).canonicalPath();
    QCOMPARE(DataDirFrom(prefix.filePath(u"bin"_s)), expected);
}

void TestDataDir::buildFolderOtherwise()
{
    // No share/quillory beside this one: the build's own folder answers.
    QTemporaryDir prefix;
    QVERIFY(QDir(prefix.path()).mkpath(u"bin"_s));
    const QString found = DataDirFrom(prefix.filePath(u"bin"_s));
    QVERIFY(!found.startsWith(prefix.path()));
    QVERIFY(found.endsWith(u"/share/quillory"_s));
    QVERIFY(QDir(found).exists());
}

void TestDataDir::thisProgramFindsTheBuilds()
{
    // The tests run from build/tests, so ../share/quillory is the build's.
    const QString expected =
        QDir(QCoreApplication::applicationDirPath() + u"/../share/quillory"_s).canonicalPath();
    QVERIFY(!expected.isEmpty());
    QCOMPARE(DataDir(), expected);
}

QTEST_GUILESS_MAIN(TestDataDir)
#include "tst_DataDir.moc"
