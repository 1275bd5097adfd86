/*
 * Exercises TQuWebBrowser and the language picker on their own, without the main window. The pane
 * tests call InitDocument() first where they need the blank template, then drive the pane through
 * its own methods or through events sent to its editor, and read the result back with GetText() or
 * GetHTML(). The picker tests draw one item into an image and compare pixels, then send keys to a
 * real combo box. Clipboard contents are shared by the whole process, so the editing test clears
 * them before it relies on them.
 */
#include "look/Fonts.h"
#include "look/LanguagePicker.h"
#include "panes/DocumentPane.h"
#include "panes/PaneTools.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace Qt::StringLiterals;

// The document pane and the language picker's drawing.
class TestPanes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void textRoundTrip_data();
    void textRoundTrip();
    void markup();
    void editingCommands();
    void drops_data();
    void drops();
    void ownContextMenu();
    void pickerItem_data();
    void pickerItem();
    void pickerIgnoresTyping();
    void printText();
};

void TestPanes::initTestCase()
{
    // Set for the whole application before any widget is made, so sizes and drawing use the
    // program's font at 8 points.
    QApplication::setFont(QFont(LoadProgramFont(), 8));
}

void TestPanes::textRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("markup characters") << u"<b>a & b</b> &amp; <br>"_s << u"<b>a & b</b> &amp; <br>"_s;
    // Line ends come back as a bare LF whatever went in, which is why text and expected are
    // separate columns.
    QTest::newRow("CR LF lines") << u"one\r\ntwo"_s << u"one\ntwo"_s;
    QTest::newRow("LF lines") << u"one\ntwo\n"_s << u"one\ntwo\n"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestPanes::textRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    TQuWebBrowser pane;
    pane.InitDocument();
    pane.SetText(text);
    QCOMPARE(pane.GetText(), expected);
    // HasText() has to agree with GetText(): only the "empty" row expects false.
    QCOMPARE(pane.HasText(), !expected.isEmpty());
    QVERIFY(!pane.GetHTML().contains(u"<b>"_s)); // shown, not interpreted
}

void TestPanes::markup()
{
    TQuWebBrowser pane;
    QCOMPARE(pane.GetHTML(), QString()); // no document yet
    pane.InitDocument();
    QVERIFY(pane.GetHTML().startsWith(u"<HTML>"_s));
    QVERIFY(pane.GetHTML().contains(u"<TITLE>New Document</TITLE>"_s));
    QVERIFY(pane.GetHTML().endsWith(u"</HTML>"_s));

    pane.SetText(u"x < y"_s);
    // The text is escaped in the markup, while GetText() on the copy below gives the plain
    // character back.
    QVERIFY(pane.GetHTML().contains(u"x &lt; y"_s));
    TQuWebBrowser copy;
    copy.InitDocument();
    copy.CopyDocumentFrom(&pane);
    QCOMPARE(copy.GetText(), u"x < y"_s);
    TQuWebBrowser empty;
    // The copy held "x < y" until now, so this also shows that the old text is dropped.
    copy.CopyDocumentFrom(&empty); // a source without a document leaves the blank template
    QCOMPARE(copy.GetText(), QString());
    QVERIFY(copy.GetHTML().contains(u"New Document"_s));
}

void TestPanes::editingCommands()
{
    TQuWebBrowser pane;
    QVERIFY(!pane.DesignMode());
    pane.InitDocument();
    pane.SetDesignMode(true);
    QVERIFY(pane.DesignMode());
    // CanPaste() depends on the clipboard, which may hold something from before.
    QGuiApplication::clipboard()->clear();
    QVERIFY(!pane.CanPaste());
    // Nothing is selected yet, so there is nothing to copy, and a fresh document has no step to
    // undo.
    QVERIFY(!pane.CanCopy());
    QVERIFY(!pane.CanUndo());

    pane.Editor()->setFocus();
    // Typed as key events, so the text enters the undo history the way a user's typing does.
    QTest::keyClicks(pane.Editor(), u"hello"_s);
    QVERIFY(pane.CanUndo());
    pane.SelectAll();
    QVERIFY(pane.CanCopy());
    QVERIFY(pane.CanCut());
    pane.Copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"hello"_s);
    QVERIFY(pane.CanPaste());
    // Cut, Undo and Redo swing the text between empty and "hello". After Redo the pane is empty,
    // so Paste must give exactly one "hello".
    pane.Cut();
    QCOMPARE(pane.GetText(), QString());
    pane.Undo();
    QCOMPARE(pane.GetText(), u"hello"_s);
    QVERIFY(pane.CanRedo());
    pane.Redo();
    QCOMPARE(pane.GetText(), QString());
    pane.Paste();
    QCOMPARE(pane.GetText(), u"hello"_s);

    // A line break replaces the selection and the caret stands after it.
    pane.SelectAll();
    pane.InsertLineBreak();
    QTest::keyClicks(pane.Editor(), u"x"_s);
    QCOMPARE(pane.GetText(), u"\nx"_s);
    // Still one block: the break is a line break inside the paragraph, not a new paragraph, though
    // GetText() gives it as "\n".
    QCOMPARE(pane.Editor()->document()->blockCount(), 1);
}

void TestPanes::drops_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QStringList>("raised");
    const QList<QUrl> three {QUrl::fromLocalFile(u"/tmp/a.txt"_s), QUrl::fromLocalFile(u"/tmp/b.txt"_s),
        QUrl::fromLocalFile(u"/tmp/c.txt"_s)};
    QTest::newRow("three files: the first, once") << true << three << QStringList {u"/tmp/a.txt"_s};
    // The web address is passed over and the first local file is raised, so the result is b.txt
    // and not nothing.
    QTest::newRow("a web address first")
        << true << QList<QUrl> {QUrl(u"https://example.org/x"_s), three[1]} << QStringList {u"/tmp/b.txt"_s};
    QTest::newRow("drops off") << false << three << QStringList();
}

void TestPanes::drops()
{
    QFETCH(bool, enabled);
    QFETCH(QList<QUrl>, urls);
    QFETCH(QStringList, raised);
    TQuWebBrowser pane;
    pane.InitDocument();
    pane.SetEnableDrop(enabled);
    QStringList files;
    connect(&pane, &TQuWebBrowser::fileDropped, this, [&](const QString &file) { files.append(file); });
    // The events only point to this data and do not own it, so it has to outlive both of them.
    QMimeData data;
    data.setUrls(urls);
    // In a scrolling editor the viewport receives the drag events, not the editor widget itself.
    QWidget *target = pane.Editor()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QCOMPARE(enter.isAccepted(), enabled);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    // The drop is sent even if the drag was refused, so the "drops off" row also proves that a
    // drop by itself raises no file.
    QCoreApplication::sendEvent(target, &drop);
    QCOMPARE(files, raised);
    QCOMPARE(pane.GetText(), QString()); // the file names are not pasted as text
}

void TestPanes::ownContextMenu()
{
    TQuWebBrowser pane;
    pane.InitDocument();
    QMenu menu;
    menu.addAction(u"Ours"_s);
    pane.SetPopupMenu(&menu);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // The signal is emitted by hand in place of a right click. It has to return while the menu is
    // open: a menu run in its own blocking loop would never let the next line execute.
    Q_EMIT pane.Editor()->customContextMenuRequested(QPoint(10, 10));
    QTRY_VERIFY(menu.isVisible());
    menu.close();
}

void TestPanes::pickerItem_data()
{
    QTest::addColumn<bool>("selected");
    QTest::newRow("selected") << true;
    QTest::newRow("not selected") << false;
}

void TestPanes::pickerItem()
{
    QFETCH(bool, selected);
    TLangList langs;
    langs.SetLanguages({{u"Deutsch"_s, u"de"_s, u":/flags/DE.png"_s}});
    QImage image(120, 15, QImage::Format_RGB32);
    // Black is neither of the two expected backgrounds, so a pixel the drawing leaves out shows
    // up.
    image.fill(Qt::black);
    QPalette palette;
    palette.setColor(QPalette::Highlight, QColor(10, 20, 200));
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        cbbSrcDrawItem(painter, langs, 0, selected, image.rect(), palette);
    }
    const QRgb back = selected ? qRgb(10, 20, 200) : qRgb(255, 255, 255);
    QCOMPARE(image.pixel(0, 0), back);
    QCOMPARE(image.pixel(0, 5), back); // the flag starts at x 1 ...
    QCOMPARE(image.pixel(1, 1), back); // ... and y 2
    const QImage flag = PicturePixmap(u":/flags/DE.png"_s).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.pixel(1, 2), flag.pixel(0, 0));
    // With the flag's corner at (1, 2), image pixel (16, 12) is flag pixel (15, 10), the last
    // column of a flag 16 wide.
    QCOMPARE(image.pixel(16, 12), flag.pixel(15, 10));
    // The name starts at flag width + 3 = 19.
    bool before = false, after = false;
    for (int y = 0; y < 15; ++y) {
        before = before || image.pixel(17, y) != back || image.pixel(18, y) != back;
        for (int x = 19; x < 26; ++x)
            after = after || image.pixel(x, y) != back;
    }
    QVERIFY(!before);
    QVERIFY(after);
}

void TestPanes::pickerIgnoresTyping()
{
    TLangList langs;
    langs.SetLanguages(
        {{u"Detect"_s, u"auto"_s, {}}, {u"English"_s, u"en"_s, {}}, {u"Deutsch"_s, u"de"_s, {}}});
    TLangComboBox picker;
    picker.SetLanguages(&langs);
    QCOMPARE(picker.count(), 3);
    picker.setCurrentIndex(1);
    // An ordinary combo box would search its items for the typed letters and could leave
    // "English"; this one must stay at index 1.
    QTest::keyClicks(&picker, u"de"_s);
    QCOMPARE(picker.currentIndex(), 1);
    QTest::keyClick(&picker, Qt::Key_Down);
    QCOMPARE(picker.currentIndex(), 2);
    // True means that the key is let through to the picker, as for the arrows; letters give false.
    QVERIFY(cbbSrcKeyPress(Qt::Key_Up, {}));
    QVERIFY(!cbbSrcKeyPress(Qt::Key_A, u"a"_s));

    // The list, made when it first opens, has the pickers' own 15-pixel items.
    picker.show();
    picker.showPopup();
    QAbstractItemView *list = picker.view();
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->sizeHintForRow(0), TLangComboBox::ItemHeight);
    picker.hidePopup();
}

// The main function needs only the class declaration, so printText() can be defined after it.
QTEST_MAIN(TestPanes)
// Print opens the dialog of the print plugin without waiting for it; once
// it is accepted the pane's text goes to the printer.
void TestPanes::printText()
{
    QWidget window;
    auto *pane = new TQuWebBrowser(&window);
    pane->SetText(u"Printed through the plugin"_s);
    window.show();
    pane->Print();
    QPrintDialog *dialog = nullptr;
    // The assignment is repeated until the dialog turns up among the window's descendants; the
    // outer parentheses keep it a single macro argument.
    QTRY_VERIFY((dialog = window.findChild<QPrintDialog *>()));
    QTRY_VERIFY(dialog->isVisible());
    QTemporaryDir folder;
    const QString pdf = folder.filePath(u"pane.pdf"_s);
    // Output to a file needs no real printer and leaves something to check.
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(pdf);
    // As the dialog says once the user accepts, with the printer as set.
    Q_EMIT dialog->accepted();
    // The file is opened straight away, so printing must be done by the time the signal returns.
    QFile printed(pdf);
    QVERIFY(printed.open(QIODevice::ReadOnly));
    QVERIFY(printed.readAll().startsWith("%PDF"));
    // Emitting accepted() by hand does not close the dialog. reject() does, and the dialog must
    // then be deleted, which may take a turn of the event loop.
    dialog->reject();
    QTRY_VERIFY(!window.findChild<QPrintDialog *>());
}

#include "tst_Panes.moc"
