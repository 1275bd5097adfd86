#pragma once

#include "browser/BrowserFiles.h"

// The two additions of the Options page, the Translate button and the page
// menu entries, each written to the stored record and carried out in the
// browsers: the first one added installs the extension and registers the
// host, the last one removed takes them away again. programFolder is the
// folder of the running program, where its host and packed extension are.

TBrowserSetup AddBrowserButton(
    const QString &programFolder, const TBrowserPlaces &places = TBrowserPlaces::ForUser());
void RemoveBrowserButton(
    const QString &programFolder, const TBrowserPlaces &places = TBrowserPlaces::ForUser());

// Removes the present entries, under whatever names, and writes both anew.
TBrowserSetup AddBrowserMenu(const QString &optionCaption, const QString &transCaption,
    const QString &programFolder, const TBrowserPlaces &places = TBrowserPlaces::ForUser());
void RemoveBrowserMenu(
    const QString &programFolder, const TBrowserPlaces &places = TBrowserPlaces::ForUser());

// At every start, once the interface language is known: entries that are
// present are written anew under the current captions and for the current
// program folder, and so are the browsers' files while anything is added.
// Nothing is written when nothing is added.
void RefreshBrowserAdditions(const QString &optionCaption, const QString &transCaption,
    const QString &programFolder, const TBrowserPlaces &places = TBrowserPlaces::ForUser());

// Whether either addition is present.
bool AnyBrowserAddition();
