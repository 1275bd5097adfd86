/*
 * Carries out the adding, removing and renewing of the browser button and the page menu entries.
 * Each operation changes the stored record first and returns at once with NotRecorded when that
 * fails, so the browsers' files do not get ahead of the record. After that, adding and renewing
 * end in SetUpBrowsers, while removing goes through RemoveWhenNothingLeft.
 */
#include "browser/BrowserAdditions.h"

#include "browser/BrowserEntries.h"

#include <QDir>

namespace {

// What a menu entry runs when chosen: the host, which passes it on.
QString MenuTarget(const QString &programFolder)
{
    return QDir(programFolder).absoluteFilePath(BrowserHostProgram);
}

TBrowserSetup NotRecorded(const QString &error)
{
    TBrowserSetup setup;
    setup.recorded = false;
    setup.errors.append(error);
    return setup;
}

// The record is read again here, after the caller's delete: with the button removed but a menu
// entry still present, the extension and the host stay, since the remaining entry needs them.
TBrowserSetup RemoveWhenNothingLeft(const QString &programFolder, const TBrowserPlaces &places)
{
    TBrowserSetup setup;
    if (!AnyBrowserAddition())
        setup.errors = RemoveFromBrowsers(programFolder, places);
    return setup;
}

} // namespace

bool AnyBrowserAddition()
{
    return ToolbarEntryExists() || !FindMenuExtEntry(true).isEmpty() || !FindMenuExtEntry(false).isEmpty();
}

TBrowserSetup AddBrowserButton(const QString &programFolder, const TBrowserPlaces &places)
{
    if (QString error; !WriteToolbarEntry(&error))
        return NotRecorded(error);
    return SetUpBrowsers(programFolder, places);
}

TBrowserSetup RemoveBrowserButton(const QString &programFolder, const TBrowserPlaces &places)
{
    if (QString error; !DeleteToolbarEntry(&error))
        return NotRecorded(error);
    return RemoveWhenNothingLeft(programFolder, places);
}

TBrowserSetup AddBrowserMenu(const QString &optionCaption, const QString &transCaption,
    const QString &programFolder, const TBrowserPlaces &places)
{
    if (QString error; !WriteMenuEntries(optionCaption, transCaption, MenuTarget(programFolder), &error))
        return NotRecorded(error);
    return SetUpBrowsers(programFolder, places);
}

TBrowserSetup RemoveBrowserMenu(const QString &programFolder, const TBrowserPlaces &places)
{
    if (QString error; !DeleteMenuEntries(&error))
        return NotRecorded(error);
    return RemoveWhenNothingLeft(programFolder, places);
}

TBrowserSetup RefreshBrowserAdditions(const QString &optionCaption, const QString &transCaption,
    const QString &programFolder, const TBrowserPlaces &places)
{
    bool menu = false;
    if (QString error;
        !RenewMenuEntries(optionCaption, transCaption, MenuTarget(programFolder), &menu, &error))
        return NotRecorded(error);
    // RenewMenuEntries sets menu also when the entries were already right and nothing was
    // rewritten, so the browsers' files are still brought up to date.
    if (menu || ToolbarEntryExists())
        return SetUpBrowsers(programFolder, places);
    return TBrowserSetup();
}
