/*
 * Sorts the command line in two independent passes: one collects the existing files and decides
 * whether the window stays hidden, the other finds a request for the usage or the version. Neither
 * prints or ends the program; the caller acts on what they return.
 */
#include "window/StartArguments.h"

#include "util/Product.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

TStartArguments ParseStartArguments(const QStringList &args)
{
    TStartArguments result;
    for (const QString &arg : args) {
        // "Start" is the login entry's word, even beside a file of that name.
        if (arg != u"Start"_s && QFileInfo(arg).isFile())
            result.Files.append(arg);
    }
    // No arguments at all show the window. "Start" alone hides it, and so does a path that names
    // no existing file; "Start" beside an existing file shows it.
    result.Hidden = !args.isEmpty() && result.Files.isEmpty();
    return result;
}

std::optional<QString> StartArgumentsText(const QStringList &args)
{
    // The first match wins: "--help -v" gives the usage, while "-- --help" gives nothing.
    for (const QString &arg : args) {
        // What follows "--" are files, whatever their names.
        if (arg == u"--"_s)
            break;
        if (arg == u"--help"_s || arg == u"-h"_s) {
            return u"Usage: quillory [FILE...]\n"
                   "Translates text, documents and worksheets in a window of its own.\n"
                   "\n"
                   "  FILE           a text, RTF or HTML file to open into the source pane; the\n"
                   "                 window shows\n"
                   "  Start          (or any other word) start with only the tray icon, as at\n"
                   "                 login\n"
                   "  -h, --help     show this text and end\n"
                   "  -v, --version  show the version and end\n"
                   "\n"
                   "A second start brings the running Quillory forward, with the file it was\n"
                   "given. quillory-cli translates from the command line (quillory-cli --help).\n"_s;
        }
        if (arg == u"--version"_s || arg == u"-v"_s)
            return ProductName + u' ' + ProductVersion + u'\n';
    }
    return std::nullopt;
}
