#include "platform/gui/WlPasteClipboard.h"

#include "platform/gui/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

const QString WlPaste = u"wl-paste"_s;

// Each change as one line: wl-paste's state of the clipboard ("data",
// "nil", "clear", "sensitive" for a password manager's secret) and the text
// in base64.
const QString Reporter = uR"sh(printf '%s %s\n' "${CLIPBOARD_STATE:-data}" "$(base64 -w0)")sh"_s;

} // namespace

bool TWlPasteClipboard::Usable()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !QStandardPaths::findExecutable(WlPaste).isEmpty();
}

TWlPasteClipboard::TWlPasteClipboard(QObject *parent)
    : TClipboard(parent)
    , FQt(std::make_unique<TQtClipboard>())
{
    if (!FQt->IsAvailable())
        return;
    // Every change, and first what the clipboard holds when the watch
    // begins (as a change: Qt on Wayland tells it at the first focus-in).
    connect(&FWatch, &QProcess::started, this, [this] { FWatching = true; });
    connect(&FWatch, &QProcess::readyReadStandardOutput, this, &TWlPasteClipboard::Read);
    connect(&FWatch, &QProcess::finished, this, &TWlPasteClipboard::WatchEnded);
    connect(&FWatch, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            WatchEnded();
    });
    FWatch.setStandardErrorFile(QProcess::nullDevice());
    FWatch.start(
        WlPaste, {u"--no-newline"_s, u"--type"_s, u"text"_s, u"--watch"_s, u"sh"_s, u"-c"_s, Reporter});
}

TWlPasteClipboard::~TWlPasteClipboard()
{
    FWatch.disconnect(this);
    if (FWatch.state() != QProcess::NotRunning) {
        FWatch.kill();
        FWatch.waitForFinished(1000);
    }
}

bool TWlPasteClipboard::IsAvailable() const
{
    return FQt->IsAvailable();
}

bool TWlPasteClipboard::SetText(const QString &text)
{
    return FQt->SetText(text);
}

std::optional<QString> TWlPasteClipboard::Text() const
{
    return FWatching ? FText : FQt->Text();
}

void TWlPasteClipboard::Read()
{
    while (FWatch.canReadLine()) {
        const QByteArray line = FWatch.readLine().trimmed();
        const qsizetype space = line.indexOf(' ');
        const QByteArray state = space < 0 ? line : line.left(space);
        const QByteArray data = space < 0 ? QByteArray() : line.mid(space + 1);
        TClipboardChange change;
        change.Secret = state == "sensitive";
        if (state == "data" && !change.Secret)
            FText = QString::fromUtf8(QByteArray::fromBase64(data));
        else
            FText.reset();
        change.Own = QGuiApplication::clipboard()->ownsClipboard();
        Q_EMIT changed(change);
    }
}

// wl-paste cannot watch here (no data-control protocol) or ended: changes
// come as Qt tells them.
void TWlPasteClipboard::WatchEnded()
{
    if (FForwarding)
        return;
    FForwarding = true;
    FWatching = false;
    FText.reset();
    connect(FQt.get(), &TClipboard::changed, this, &TClipboard::changed, Qt::UniqueConnection);
}
