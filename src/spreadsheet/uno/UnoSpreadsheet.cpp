/*
 * Drives a running LibreOffice over UNO, with its documents staying in the office's process and
 * only references to them held here. TUnoSpreadsheetPlugin makes a bridge for one user profile;
 * Attach() on it finds the office by its pipe, has it open a second pipe for UNO and returns the
 * application object. From there control goes down by index: application to workbook, workbook to
 * worksheet, worksheet to cell. The application object owns the connection, so workbooks and
 * worksheets taken from it work only while it lives. Failures reach the caller as
 * ESpreadsheetError, except while quitting or disconnecting, where an office already gone is
 * expected.
 */
#include "spreadsheet/uno/UnoSpreadsheet.h"

#include "spreadsheet/OfficePipes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCellAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetAnnotation.hpp>
#include <com/sun/star/sheet/XSheetAnnotationAnchor.hpp>
#include <com/sun/star/sheet/XSheetAnnotations.hpp>
#include <com/sun/star/sheet/XSheetAnnotationsSupplier.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XSimpleText.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/CellProtection.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XProtectable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/exc_hlp.hxx>
#include <mutex>
#include <optional>
#include <rtl/bootstrap.hxx>
#include <unistd.h>
#include <vector>

using namespace com::sun::star;
using uno::Reference;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;
using namespace Qt::StringLiterals;

namespace {

// Both sides hold UTF-16 in 16-bit units, so the units are copied as they are, with an explicit
// length; no conversion can lose a character.
rtl::OUString ToUno(const QString &text)
{
    return rtl::OUString(reinterpret_cast<const sal_Unicode *>(text.utf16()), sal_Int32(text.size()));
}

QString FromUno(const rtl::OUString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getStr()), text.getLength());
}

// Every call into the office goes through here: what UNO throws becomes an
// ESpreadsheetError with the office's words, or the exception's type when it
// gave none.
template<typename F> auto Call(F &&f) -> decltype(f())
{
    // Only UNO exceptions are translated. An ESpreadsheetError thrown inside f, as RefuseLocked
    // does, passes through with its own message.
    try {
        return f();
    } catch (const uno::Exception &e) {
        QString message = FromUno(e.Message);
        if (message.isEmpty())
            message = FromUno(cppu::getCaughtException().getValueTypeName());
        throw ESpreadsheetError(message);
    }
}

// The UNO environment of this process, made once: the office's own type
// library and services, nothing started. It lives as long as the process.
Reference<uno::XComponentContext> LocalContext()
{
    // Shared by all threads of the process; call_once makes a second caller wait until the first
    // has finished, so none sees a half-made context.
    static std::once_flag made;
    static Reference<uno::XComponentContext> context;
    static QString failure;
    std::call_once(made, [] {
        const QString folder = QUrl::fromLocalFile(OfficeProgramFolder()).toString(QUrl::FullyEncoded);
        // unorc names the core types; the office's own ones (frames, sheets)
        // are in the types folder beside it.
        rtl::Bootstrap::set(rtl::OUString("URE_MORE_TYPES"), ToUno(u"<%1/types>*"_s.arg(folder)));
        rtl::Bootstrap::set(rtl::OUString("URE_MORE_SERVICES"), rtl::OUString());
        try {
            context = cppu::defaultBootstrap_InitialComponentContext(ToUno(folder + u"/unorc"_s));
        } catch (const uno::Exception &e) {
            // The exception is caught inside the lambda, so call_once counts the attempt as done:
            // after a failure there is no second attempt, and each later call throws with this
            // same message.
            failure = FromUno(e.Message);
        }
    });
    // Tested on each call, not just the first, because the failure was only noted above and the
    // context stayed empty.
    if (!context.is())
        throw ESpreadsheetError(u"The office's UNO libraries cannot be used: %1"_s.arg(failure));
    return context;
}

// ---------------------------------------------------------------- sheet

class TUnoWorksheet : public TWorksheet
{
public:
    // The controller may be empty, as for a document without a view; only Select() needs it.
    TUnoWorksheet(Reference<sheet::XSpreadsheet> sheet, Reference<frame::XController> controller)
        : FSheet(std::move(sheet))
        , FController(std::move(controller))
    { }

    QString Name() override
    {
        return Call(
            [&] { return FromUno(Reference<container::XNamed>(FSheet, UNO_QUERY_THROW)->getName()); });
    }

    // Rows and columns count from 1 here and from 0 in UNO, which also takes the column first: row
    // 3, column 2 becomes getCellByPosition(1, 2).
    QString CellText(int row, int column) override
    {
        return Call([&] {
            const Reference<text::XText> text(
                FSheet->getCellByPosition(column - 1, row - 1), UNO_QUERY_THROW);
            return FromUno(text->getString());
        });
    }

    // setString stores the value as text, so a translation that begins with "=" does not turn into
    // a formula. The lock is checked first because the write itself would not report a refusal.
    void SetCellText(int row, int column, const QString &value) override
    {
        Call([&] {
            const Reference<table::XCell> cell = FSheet->getCellByPosition(column - 1, row - 1);
            RefuseLocked(cell);
            Reference<text::XText>(cell, UNO_QUERY_THROW)->setString(ToUno(value));
        });
    }

    int UsedRows() override
    {
        return Call([&] {
            const Reference<sheet::XSheetCellCursor> cursor = FSheet->createCursor();
            // False moves the cursor to the last used cell instead of stretching its range to
            // there. EndRow counts from 0, so a last used row 12 comes back as 11 and gives 12;
            // the result is at least 1, also for an empty sheet.
            Reference<sheet::XUsedAreaCursor>(cursor, UNO_QUERY_THROW)->gotoEndOfUsedArea(false);
            return int(Reference<sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)
                           ->getRangeAddress()
                           .EndRow)
                + 1;
        });
    }

    QString CommentText(const QString &address) override
    {
        return Call([&] { return FromUno(AnnotationText(address)); });
    }

    bool CommentVisible(const QString &address) override
    {
        return Call([&] { return bool(Annotation(address)->getIsVisible()); });
    }

    // An empty comment text counts as no comment: the answer is false and nothing is touched. That
    // test comes before the lock check, so a locked cell without a comment gives false and not an
    // error.
    bool DeleteComment(const QString &address) override
    {
        return Call([&] {
            if (AnnotationText(address).isEmpty())
                return false;
            const Reference<table::XCellRange> range = Range(address);
            RefuseLocked(range);
            // The ANNOTATION flag alone limits the clearing to the comment; the cell's value and
            // format stay.
            Reference<sheet::XSheetOperation>(range, UNO_QUERY_THROW)
                ->clearContents(sheet::CellFlags::ANNOTATION);
            return true;
        });
    }

    // The address must name a single cell, since a larger range has no XCellAddressable and the
    // query throws. An existing comment is not looked for here; DeleteComment() is the call that
    // removes one.
    void AddComment(const QString &address, const QString &value) override
    {
        Call([&] {
            const Reference<table::XCellRange> range = Range(address);
            RefuseLocked(range);
            const table::CellAddress at =
                Reference<sheet::XCellAddressable>(range, UNO_QUERY_THROW)->getCellAddress();
            // Fetched at the first comment and kept, which saves a round trip to the office for
            // each later one.
            if (!FAnnotations.is())
                FAnnotations =
                    Reference<sheet::XSheetAnnotationsSupplier>(FSheet, UNO_QUERY_THROW)->getAnnotations();
            FAnnotations->insertNew(at, ToUno(value));
        });
    }

    void HideComment(const QString &address) override
    {
        Call([&] { Annotation(address)->setIsVisible(false); });
    }

    // Moves the selection in the workbook's view. Without a controller the query throws, and the
    // caller gets an ESpreadsheetError.
    void Select(const QString &address) override
    {
        Call([&] {
            if (!FSelection.is())
                FSelection.set(FController, UNO_QUERY_THROW);
            FSelection->select(uno::Any(Range(address)));
        });
    }

private:
    // Not wrapped in Call() itself, like the other private helpers: the public methods that use
    // them do the wrapping.
    rtl::OUString AnnotationText(const QString &address)
    {
        return Reference<text::XSimpleText>(Annotation(address), UNO_QUERY_THROW)->getString();
    }

    Reference<sheet::XSheetAnnotation> Annotation(const QString &address)
    {
        // Only the anchor, which is the cell, is kept between calls. The annotation is asked for
        // anew each time, so a comment just added or deleted is seen.
        if (address != FAnchorAddress) {
            FAnchor.set(Range(address), UNO_QUERY_THROW);
            FAnchorAddress = address;
        }
        return FAnchor->getAnnotation();
    }

    // A run asks for one cell several times in a row (its comment, then
    // the selection): the cell is looked up once.
    Reference<table::XCellRange> Range(const QString &address)
    {
        // The address is stored only after the lookup succeeded. A name the office refuses leaves
        // the cache empty, so the next call asks again instead of returning the previous cell.
        if (address != FRangeAddress) {
            FRange.clear();
            FRangeAddress.clear();
            FRange = FSheet->getCellRangeByName(ToUno(address));
            FRangeAddress = address;
        }
        return FRange;
    }

    // The office writes nothing into a locked cell of a protected sheet,
    // and says nothing either: the refusal is made here, so that it is seen.
    void RefuseLocked(const Reference<uno::XInterface> &cell)
    {
        // Asked once, at the first write, and kept for this object's life; a change of the
        // protection after that is seen only by a worksheet object made later.
        if (!FProtected.has_value())
            FProtected = bool(Reference<util::XProtectable>(FSheet, UNO_QUERY_THROW)->isProtected());
        if (!*FProtected)
            return;
        // Protection of the sheet alone is not enough to refuse: cells the user has unlocked stay
        // writable. Cells are locked by default, so on a protected sheet the others are refused.
        util::CellProtection protection;
        Reference<beans::XPropertySet>(cell, UNO_QUERY_THROW)
            ->getPropertyValue(rtl::OUString("CellProtection")) >>= protection;
        if (protection.IsLocked)
            throw ESpreadsheetError(u"The worksheet is protected"_s);
    }

    Reference<sheet::XSpreadsheet> FSheet;
    Reference<frame::XController> FController;
    // Empty until the first write asks; reading cells never needs it.
    std::optional<bool> FProtected;
    // The address FRange was looked up for. The anchor below has an address of its own, because a
    // cell may be looked up without its comment being asked for.
    QString FRangeAddress;
    Reference<table::XCellRange> FRange;
    QString FAnchorAddress;
    Reference<sheet::XSheetAnnotationAnchor> FAnchor;
    Reference<sheet::XSheetAnnotations> FAnnotations;
    Reference<view::XSelectionSupplier> FSelection;
};

// ---------------------------------------------------------------- workbook

class TUnoWorkbook : public TWorkbook
{
public:
    explicit TUnoWorkbook(Reference<frame::XModel> model)
        : FModel(std::move(model))
    { }

    // The title is there for a workbook never saved too, where a file name would be missing.
    QString Name() override
    {
        return Call([&] { return FromUno(Reference<frame::XTitle>(FModel, UNO_QUERY_THROW)->getTitle()); });
    }

    QString FullName() override
    {
        const QString url = Call([&] { return FromUno(FModel->getURL()); });
        if (url.isEmpty())
            return Name();
        const QUrl parsed(url);
        return parsed.isLocalFile() ? parsed.toLocalFile() : url;
    }

    void SaveCopyAs(const QString &path) override
    {
        Call([&] {
            // A bare name goes to the home folder, in the office's own format.
            const QString full = QDir::isAbsolutePath(path) ? path : QDir::home().filePath(path);
            // The copy keeps the format the workbook was loaded with, so that its content matches
            // its file extension; calc8 remains when the document's arguments name no filter.
            rtl::OUString filter = rtl::OUString("calc8");
            for (const beans::PropertyValue &arg : FModel->getArgs())
                if (arg.Name == "FilterName")
                    arg.Value >>= filter;
            uno::Sequence<beans::PropertyValue> properties(1);
            properties.getArray()[0].Name = rtl::OUString("FilterName");
            properties.getArray()[0].Value <<= filter;
            // storeToURL writes a copy and leaves the open document tied to its own file;
            // storeAsURL would move the document over to the copy.
            Reference<frame::XStorable>(FModel, UNO_QUERY_THROW)
                ->storeToURL(ToUno(QUrl::fromLocalFile(full).toString(QUrl::FullyEncoded)), properties);
        });
    }

    // Needs a workbook that already has a file: for one never saved, store() throws and the caller
    // gets an ESpreadsheetError.
    void Save() override
    {
        Call([&] { Reference<frame::XStorable>(FModel, UNO_QUERY_THROW)->store(); });
    }

    // Closes without asking about unsaved changes, so Save() has to come first if they matter.
    // True hands over ownership: whoever vetoes the close must close the document later, and the
    // veto itself arrives here as an ESpreadsheetError.
    void Close() override
    {
        Call([&] { Reference<util::XCloseable>(FModel, UNO_QUERY_THROW)->close(true); });
    }

    // The names come in the order of the sheets' indexes, so a position in this list can be passed
    // to Sheet().
    QStringList SheetNames() override
    {
        return Call([&] {
            QStringList names;
            const Reference<container::XIndexAccess> sheets = Sheets();
            for (sal_Int32 i = 0, n = sheets->getCount(); i < n; ++i)
                names.append(
                    FromUno(Reference<container::XNamed>(sheets->getByIndex(i), UNO_QUERY_THROW)->getName()));
            return names;
        });
    }

    QString ActiveSheetName() override
    {
        return Call([&] {
            // A plain query, not a throwing one: a document with no view, or with a view that is
            // not a sheet view, gives an empty name and no error.
            const Reference<sheet::XSpreadsheetView> view(FModel->getCurrentController(), UNO_QUERY);
            if (!view.is() || !view->getActiveSheet().is())
                return QString();
            return FromUno(Reference<container::XNamed>(view->getActiveSheet(), UNO_QUERY_THROW)->getName());
        });
    }

    // Counts from 0; an index out of range throws in the office and arrives as an
    // ESpreadsheetError. The controller is the one current at this moment, and the worksheet keeps
    // it.
    std::unique_ptr<TWorksheet> Sheet(int index) override
    {
        return Call([&] {
            return std::make_unique<TUnoWorksheet>(
                Reference<sheet::XSpreadsheet>(Sheets()->getByIndex(index), UNO_QUERY_THROW),
                FModel->getCurrentController());
        });
    }

    // A workbook without a window is passed over silently. Disabling lasts until someone enables
    // the window again: nothing in this class does so on its own, its destruction included.
    void SetWindowEnabled(bool enabled) override
    {
        Call([&] {
            if (const Reference<awt::XWindow> window = Window(); window.is())
                window->setEnable(enabled);
        });
    }

    bool WindowEnabled() override
    {
        return Call([&] {
            const Reference<awt::XWindow2> window(Window(), UNO_QUERY);
            // No window counts as enabled, since there is nothing that would need to be enabled
            // again.
            return !window.is() || bool(window->isEnabled());
        });
    }

private:
    Reference<container::XIndexAccess> Sheets()
    {
        return Reference<container::XIndexAccess>(
            Reference<sheet::XSpreadsheetDocument>(FModel, UNO_QUERY_THROW)->getSheets(), UNO_QUERY_THROW);
    }

    Reference<awt::XWindow> Window()
    {
        // Each step may be missing, so the result can be empty and callers test it. The container
        // window is the frame's outer one, so disabling it covers menus and toolbars as well as
        // the cells.
        const Reference<frame::XController> controller = FModel->getCurrentController();
        if (!controller.is() || !controller->getFrame().is())
            return {};
        return controller->getFrame()->getContainerWindow();
    }

    Reference<frame::XModel> FModel;
};

// ---------------------------------------------------------------- office

class TUnoSpreadsheetApp : public TSpreadsheetApp
{
public:
    TUnoSpreadsheetApp(Reference<bridge::XBridge> bridge, Reference<frame::XDesktop2> desktop)
        : FBridge(std::move(bridge))
        , FDesktop(std::move(desktop))
    { }

    ~TUnoSpreadsheetApp() override
    {
        // The references are given up before the bridge is disposed, because releasing a remote
        // object is itself a message over the bridge. Only the connection ends here; the office
        // goes on running.
        FModels.clear();
        FDesktop.clear();
        try {
            Reference<lang::XComponent>(FBridge, UNO_QUERY_THROW)->dispose();
        } catch (const uno::Exception &) {
            // The office went away first; nothing is left to close.
        }
    }

    // Reads the list afresh, and so also fixes what the indexes of Workbook() mean until the next
    // call.
    QStringList WorkbookNames() override
    {
        return Call([&] {
            Models();
            QStringList names;
            for (const Reference<frame::XModel> &model : FModels)
                names.append(FromUno(Reference<frame::XTitle>(model, UNO_QUERY_THROW)->getTitle()));
            return names;
        });
    }

    QString ActiveWorkbookName() override
    {
        return Call([&] {
            const Reference<frame::XModel> current(FDesktop->getCurrentComponent(), UNO_QUERY);
            // The current component may be a document of another kind or none at all; both give an
            // empty name.
            if (!current.is() || !Reference<sheet::XSpreadsheetDocument>(current, UNO_QUERY).is())
                return QString();
            return FromUno(Reference<frame::XTitle>(current, UNO_QUERY_THROW)->getTitle());
        });
    }

    std::unique_ptr<TWorkbook> Workbook(int index) override
    {
        // The list is read only when there is none yet. Otherwise the last one is used as it
        // stands, so an index still means the workbook whose name WorkbookNames() gave, even if
        // others were opened since.
        if (FModels.empty())
            Call([&] { Models(); });
        // The index counts from 0 and the message from 1: with two workbooks, index 2 is refused
        // as "No workbook 3".
        if (index < 0 || index >= int(FModels.size()))
            throw ESpreadsheetError(u"No workbook %1"_s.arg(index + 1));
        return std::make_unique<TUnoWorkbook>(FModels[size_t(index)]);
    }

    std::unique_ptr<TWorkbook> OpenWorkbook(const QString &path, bool hidden) override
    {
        return Call([&] {
            // A file from outside runs no macros and updates no links.
            uno::Sequence<beans::PropertyValue> properties(3);
            beans::PropertyValue *p = properties.getArray();
            p[0].Name = rtl::OUString("Hidden");
            p[0].Value <<= hidden;
            p[1].Name = rtl::OUString("MacroExecutionMode");
            p[1].Value <<= document::MacroExecMode::NEVER_EXECUTE;
            p[2].Name = rtl::OUString("UpdateDocMode");
            p[2].Value <<= document::UpdateDocMode::NO_UPDATE;
            // The path is made absolute here because the office is another process with a working
            // folder of its own.
            const QString url =
                QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
            const Reference<lang::XComponent> document =
                FDesktop->loadComponentFromURL(ToUno(url), rtl::OUString("_blank"), 0, properties);
            const Reference<frame::XModel> model(document, UNO_QUERY);
            // The office loads text documents and others just as readily. What is not a workbook
            // is closed before the error, or it would stay open, with no window to close it by
            // when hidden.
            if (!model.is() || !Reference<sheet::XSpreadsheetDocument>(model, UNO_QUERY).is()) {
                if (const Reference<util::XCloseable> closeable(document, UNO_QUERY); closeable.is())
                    closeable->close(true);
                throw ESpreadsheetError(u"%1 is not a workbook"_s.arg(path));
            }
            // FModels is left as it was, so the new workbook gets an index only when the list is
            // read again.
            return std::make_unique<TUnoWorkbook>(model);
        });
    }

    void QuitOffice() override
    {
        try {
            // The result is not passed on: the office may decline to quit, and the caller is not
            // told.
            FDesktop->terminate();
        } catch (const uno::Exception &) {
            // The office closes the bridge while it quits.
        }
    }

private:
    // The spreadsheet documents of the desktop's frames, in the order the
    // frames were made, as they are now; Workbook(i) counts in the last list read.
    void Models()
    {
        FModels.clear();
        const Reference<container::XIndexAccess> frames(FDesktop->getFrames(), UNO_QUERY_THROW);
        for (sal_Int32 i = 0, n = frames->getCount(); i < n; ++i) {
            const Reference<frame::XFrame> frame(frames->getByIndex(i), UNO_QUERY);
            // A frame can be without a controller while it is empty or still loading; asking it
            // for a model would be a call on an empty reference.
            if (!frame.is() || !frame->getController().is())
                continue;
            const Reference<frame::XModel> model = frame->getController()->getModel();
            // The query on an empty model gives an empty reference, so frames without a document
            // drop out here together with documents of other kinds. A workbook shown in two
            // windows has two frames and is listed twice.
            if (Reference<sheet::XSpreadsheetDocument>(model, UNO_QUERY).is())
                FModels.push_back(model);
        }
    }

    // Held for the destructor, which ends the connection through it.
    Reference<bridge::XBridge> FBridge;
    Reference<frame::XDesktop2> FDesktop;
    std::vector<Reference<frame::XModel>> FModels;
};

} // namespace

// ---------------------------------------------------------------- bridge

TUnoSpreadsheetBridge::TUnoSpreadsheetBridge(const QString &profileUrl)
    : FProfileUrl(profileUrl)
{
    // The office names its single-instance pipe by the MD5 of its profile's
    // URL in UTF-16, each byte in hex without leading zeros.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char *>(profileUrl.utf16()), profileUrl.size() * 2),
        QCryptographicHash::Md5);
    // Byte 0x0a adds "a" and 0xf0 adds "f0", so the length of the hash varies. The cast matters
    // where char is signed: 0xf0 would otherwise be taken as a negative number.
    for (const char byte : digest)
        FProfileHash += QString::number(quint8(byte), 16);
}

QString TUnoSpreadsheetBridge::OfficePipeName() const
{
    return u"SingleOfficeIPC_"_s + FProfileHash;
}

// Carries the same hash, so each profile has its own UNO pipe and a later Attach() can find the
// one an earlier call had opened.
QString TUnoSpreadsheetBridge::AcceptPipeName() const
{
    return u"quillory_"_s + FProfileHash;
}

// Only asks whether the pipe answers; no office is started.
bool TUnoSpreadsheetBridge::OfficeRuns()
{
    return OfficePipeAnswers(OfficePipeName());
}

std::unique_ptr<TSpreadsheetApp> TUnoSpreadsheetBridge::Attach()
{
    // Attaching never starts an office of its own. Without this check the soffice call below would
    // become a new office instead of passing its request to a running one.
    if (!OfficeRuns())
        throw ESpreadsheetError(u"LibreOffice is not running"_s);
    const Reference<uno::XComponentContext> local = LocalContext();
    const QString pipe = AcceptPipeName();
    // Once the office listens on this pipe, later calls skip soffice and connect directly.
    if (!OfficePipeAnswers(pipe)) {
        // The running office takes the request and soffice returns at once.
        QProcess soffice;
        soffice.setProgram(OfficeProgramFolder() + u"/soffice"_s);
        // The profile must be the running office's own: it is what leads soffice to that instance.
        // The accept string tells the office to listen on our pipe and speak urp, the protocol the
        // bridge is created with below.
        soffice.setArguments(
            {u"-env:UserInstallation="_s + FProfileUrl, u"--accept=pipe,name=%1;urp;"_s.arg(pipe)});
        soffice.setStandardOutputFile(QProcess::nullDevice());
        soffice.setStandardErrorFile(QProcess::nullDevice());
        soffice.start();
        // Blocks the calling thread for up to 20 seconds. False also comes back when soffice could
        // not be started; the kill and short wait then keep the QProcess from being destroyed with
        // its process still running.
        if (!soffice.waitForFinished(20000)) {
            soffice.kill();
            soffice.waitForFinished(2000);
            throw ESpreadsheetError(u"LibreOffice did not answer"_s);
        }
        QElapsedTimer waited;
        waited.start();
        // That soffice has returned means the request was delivered, not that the pipe exists yet.
        // So the pipe is tried about every 20 ms, for 10 seconds at most.
        while (!OfficePipeAnswers(pipe)) {
            if (waited.elapsed() > 10000)
                throw ESpreadsheetError(u"LibreOffice did not open its pipe"_s);
            QThread::msleep(20);
        }
    }
    return Call([&]() -> std::unique_ptr<TSpreadsheetApp> {
        const Reference<connection::XConnection> connection =
            connection::Connector::create(local)->connect(ToUno(u"pipe,name="_s + pipe));
        const Reference<bridge::XBridge> bridge = bridge::BridgeFactory::create(local)->createBridge(
            rtl::OUString(), rtl::OUString("urp"), connection, {});
        // The remote context is the way to the office's own services: the desktop created from it
        // is the running office's, while one created from the local context would belong to this
        // process.
        const Reference<uno::XComponentContext> remote(
            bridge->getInstance(rtl::OUString("StarOffice.ComponentContext")), UNO_QUERY_THROW);
        // The application object takes the bridge over, and its destructor closes it.
        return std::make_unique<TUnoSpreadsheetApp>(bridge, frame::Desktop::create(remote));
    });
}

// Costs no more than computing the profile's hash; the office is first contacted by OfficeRuns()
// or Attach().
std::unique_ptr<TSpreadsheetBridge> TUnoSpreadsheetPlugin::CreateBridge(const QString &profileUrl)
{
    return std::make_unique<TUnoSpreadsheetBridge>(profileUrl);
}
