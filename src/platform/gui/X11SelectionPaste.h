#pragma once

#include "platform/gui/DesktopSelection.h"
#include "platform/gui/SelectionPaste.h"

#include <QAbstractNativeEventFilter>
#include <QList>

#include <cstdint>
#include <memory>

class QTimer;
typedef struct xcb_connection_t xcb_connection_t;

// The paste on an X server: the clipboard's formats are read first (through
// TX11Selection), then the program owns the clipboard with the text and
// sends the paste keys through XTest; the first request for the text's data
// that the server hands the program after that is the window taking it,
// and once it is served the saved formats are offered again. A window that
// asks nothing within the time bound has not taken it: the clipboard is put
// back all the same.
class TX11SelectionPaste final : public TSelectionPaste, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit TX11SelectionPaste(QObject *parent = nullptr);
    ~TX11SelectionPaste() override;

    bool IsAvailable() const override;
    quint32 FocusedWindow() override;
    QStringList WindowClass(quint32 window) override;
    void ReturnFocus(quint32 window) override;
    void Paste(const QString &text, quint32 window, bool shifted) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void Saved(const TSelectionRead &read);
    bool SendKeys();
    // The keys that are down now.
    QList<uint8_t> HeldKeys();
    void Restore(TResult result);
    uint32_t Atom(const char *name);

    xcb_connection_t *FConnection = nullptr;
    uint32_t FRoot = 0;
    uint32_t FClipboardAtom = 0;
    QList<uint32_t> FTextAtoms; // the targets Qt offers a text in
    std::unique_ptr<TDesktopSelection> FClipboard;
    QTimer *FDeadline = nullptr;
    bool FBusy = false;
    bool FWaitingForRequest = false;
    QString FText;
    quint32 FWindow = 0;
    bool FShifted = false;
    TSelectionRead FSaved;
};
