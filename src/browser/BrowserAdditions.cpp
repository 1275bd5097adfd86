#include "browser/BrowserAdditions.h"

#include "browser/BrowserEntries.h"

#include <QDir>

namespace {

// What a menu entry runs when chosen: the host, which passes it on.
QString MenuTarget(const QString &programFolder)
{
    return QDir(programFolder).absoluteFilePath(BrowserHostProgram);
}

void RemoveWhenNothingLeft(const QString &programFolder, const TBrowserPlaces &places)
{
    if (!AnyBrowserAddition())
        RemoveFromBrowsers(programFolder, places);
}

} // namespace

bool AnyBrowserAddition()
{
    return ToolbarEntryExists() || !FindMenuExtEntry(true).isEmpty() || !FindMenuExtEntry(false).isEmpty();
}

TBrowserSetup AddBrowserButton(const QString &programFolder, const TBrowserPlaces &places)
{
    WriteToolbarEntry();
    return SetUpBrowsers(programFolder, places);
}

void RemoveBrowserButton(const QString &programFolder, const TBrowserPlaces &places)
{
    DeleteToolbarEntry();
    RemoveWhenNothingLeft(programFolder, places);
}

TBrowserSetup AddBrowserMenu(const QString &optionCaption, const QString &transCaption,
    const QString &programFolder, const TBrowserPlaces &places)
{
    WriteMenuEntries(optionCaption, transCaption, MenuTarget(programFolder));
    return SetUpBrowsers(programFolder, places);
}

void RemoveBrowserMenu(const QString &programFolder, const TBrowserPlaces &places)
{
    DeleteMenuEntries();
    RemoveWhenNothingLeft(programFolder, places);
}

void RefreshBrowserAdditions(const QString &optionCaption, const QString &transCaption,
    const QString &programFolder, const TBrowserPlaces &places)
{
    const bool menu = !FindMenuExtEntry(true).isEmpty() || !FindMenuExtEntry(false).isEmpty();
    if (menu)
        WriteMenuEntries(optionCaption, transCaption, MenuTarget(programFolder));
    if (menu || ToolbarEntryExists())
        SetUpBrowsers(programFolder, places);
}
