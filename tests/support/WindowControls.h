#pragma once

// What the window tests share: finding the window's controls by name, and
// file dialogs that answer as a person would.

#include "look/FileDialogs.h"
#include "look/Fonts.h"
#include "look/QuSpeedButton.h"
#include "look/WindowChrome.h"
#include "pages/text/TextPage.h"
#include "support/TestService.h"
#include "window/FmTrans.h"

#include <QApplication>
#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Once for a window test program: the English interface and the program's font.
inline void SetUpWindowTests()
{
    qputenv("LANG", "C");
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    QApplication::setFont(QFont(LoadProgramFont(), 8));
}

// Before each window test: a settings folder of its own and the loopback
// service, which the window uses when withService is set.
inline void SetUpWindowTest(
    std::unique_ptr<QTemporaryDir> &config, std::unique_ptr<TTestService> &service, bool withService = true)
{
    // An object used from a thread it does not belong to fails the test.
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("Cannot create children for a parent that is in a different thread")));
    config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
    service = std::make_unique<TTestService>();
    if (withService) {
        qputenv("QUILLORY_SERVICE", service->Address().toUtf8());
        qputenv("QUILLORY_TIMEOUT_MS", "5000");
    } else {
        qunsetenv("QUILLORY_SERVICE");
        qunsetenv("QUILLORY_TIMEOUT_MS");
    }
}

// A control of the window, found by its name (any of its kind with a null
// name); a missing one ends the test run.
template<typename T> T *Ctl(const QObject &window, const char *name)
{
    T *found = window.findChild<T *>(name ? QString::fromLatin1(name) : QString());
    if (!found)
        qFatal("the window has no %s named %s", T::staticMetaObject.className(), name ? name : "(any)");
    return found;
}

template<typename T> T *Ctl(const std::unique_ptr<TFmTrans> &window, const char *name)
{
    return Ctl<T>(*window, name);
}

inline TTextPage *Page(const std::unique_ptr<TFmTrans> &window)
{
    return Ctl<TTextPage>(window, "qupnlText");
}

inline TWindowChrome *Chrome(const std::unique_ptr<TFmTrans> &window)
{
    return window->findChild<TWindowChrome *>(QString(), Qt::FindDirectChildrenOnly);
}

// Shows a page by its button, as a click does; the spreadsheet and options
// pages are made then.
inline void ShowPage(const std::unique_ptr<TFmTrans> &window, const char *button)
{
    Ctl<TQuSpeedButton>(window, button)->Click();
}

// The catalogue index of a language code in the window's pickers, -1 when
// it has none.
inline int LangIndex(const TFmTrans &window, const QString &code)
{
    for (qsizetype i = 0; i < window.Langs().Size(); ++i)
        if (window.Langs().At(i).Code == code)
            return int(i);
    return -1;
}

// Answers the file dialogs as a person would, and notes what they were shown.
class TFakeDialogs : public TFileDialogs
{
public:
    QString Answer;
    int AnswerFilter = 1;
    QString ShownFolder;
    int ShownFilter = 0;
    QStringList ShownFilters;

    void GetOpenFileName(
        QWidget *, const QString &folder, const QStringList &filters, int filterIndex, TDone done) override
    {
        ShownFilters = filters;
        Reply(folder, filterIndex, done);
    }
    void GetSaveFileName(
        QWidget *, const QString &folder, const QStringList &filters, int filterIndex, TDone done) override
    {
        ShownFilters = filters;
        Reply(folder, filterIndex, done);
    }

private:
    void Reply(const QString &folder, int filterIndex, const TDone &done)
    {
        ShownFolder = folder;
        ShownFilter = filterIndex;
        done(Answer, Answer.isEmpty() ? filterIndex : AnswerFilter);
    }
};
