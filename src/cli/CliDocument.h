#pragma once

#include <QString>
#include <QtGlobal>

class THistory;
struct TServiceSettings;

// quillory-cli --html: translates an HTML document run by run, its markup
// kept, and writes it to outFile (UTF-8), or to standard output when that is
// empty. A document over maxBytes is refused. Runs the application's event
// loop until done; gives the exit code. With a history, the document is
// kept in it under its file's name.
int RunHtmlTranslation(const QString &inFile, const QString &outFile, const TServiceSettings &settings,
    const QString &from, const QString &to, bool verbose, qint64 maxBytes, THistory *history = nullptr);
