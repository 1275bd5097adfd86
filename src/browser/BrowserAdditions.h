#pragma once

#include "browser/BrowserFiles.h"

// The two additions of the Options page, the Translate button and the page
// menu entries, each written to the stored record and carried out in the
// browsers: the first one added installs the extension and registers the
// host, the last one removed takes them away again. programFolder is the
// folder of the running program, where its host and packed extension are.
// The record is written first, in one write; when that fails nothing else
// is done, and the outcome says so (recorded false, errors). Files of the
// browsers that could not be written or removed are listed in errors.
// These may wait for another copy's lock on the store: the window runs them
// on a thread of its own (TBrowserChanges).

TBrowserSetup AddBrowserButton(
    const QString &programFolder, const TBrowserPlaces &places = TBrowserPlaces::ForUser());
TBrowserSetup RemoveBrowserButton(
    const QString &programFolder, const TBrowserPlaces &places = TBrowserPlaces::ForUser());

// Removes the present entries, under whatever names, and writes both anew.
TBrowserSetup AddBrowserMenu(const QString &optionCaption, const QString &transCaption,
    const QString &programFolder, const TBrowserPlaces &places = TBrowserPlaces::ForUser());
TBrowserSetup RemoveBrowserMenu(
    const QString &programFolder, const TBrowserPlaces &places = TBrowserPlaces::ForUser());

// At every start, once the interface language is known: entries that are
// present are written anew under the current captions and for the current
// program folder, and so are the browsers' files while anything is added.
// Nothing is written when nothing is added.
TBrowserSetup RefreshBrowserAdditions(const QString &optionCaption, const QString &transCaption,
    const QString &programFolder, const TBrowserPlaces &places = TBrowserPlaces::ForUser());

// Whether either addition is present.
bool AnyBrowserAddition();
