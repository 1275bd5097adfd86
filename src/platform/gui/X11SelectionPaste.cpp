#include "platform/gui/X11SelectionPaste.h"

#include "platform/gui/X11GlobalHotkeys.h"
#include "platform/gui/X11Selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QWindow>

#include <X11/keysym.h>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

using namespace Qt::StringLiterals;

namespace {

// How long the window has to ask for the text after the paste keys.
constexpr int TakeTimeoutMs = 2000;

template<typename T> struct TFree
{
    void operator()(T *p) const { std::free(p); }
};
template<typename T> using TReply = std::unique_ptr<T, TFree<T>>;

bool IsTextTarget(const QByteArray &name)
{
    return name == "UTF8_STRING" || name == "STRING" || name == "TEXT" || name == "COMPOUND_TEXT"
        || name == "text/plain" || name == "text/plain;charset=utf-8";
}

// The saved formats as the clipboard offers them again: the text once, in
// the forms Qt offers text in, every other format as it came.
QMimeData *SavedMimeData(const QList<TSelectionFormat> &formats)
{
    auto *data = new QMimeData;
    std::optional<QString> text;
    for (const TSelectionFormat &format : formats) {
        if (IsTextTarget(format.Name)) {
            if (!text || format.Name == "UTF8_STRING")
                text = format.Name == "STRING" ? QString::fromLatin1(format.Data)
                                               : QString::fromUtf8(format.Data);
            continue;
        }
        data->setData(QString::fromLatin1(format.Name), format.Data);
    }
    if (text)
        data->setText(*text);
    return data;
}

} // namespace

TX11SelectionPaste::TX11SelectionPaste(QObject *parent)
    : TSelectionPaste(parent)
    , FClipboard(std::make_unique<TX11Selection>())
{
    if (!TX11GlobalHotkeys::Usable())
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    const xcb_query_extension_reply_t *test = xcb_get_extension_data(x11->connection(), &xcb_test_id);
    if (!test || !test->present)
        return;
    FConnection = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    FRoot = screen ? screen->root : 0;
    FClipboardAtom = Atom("CLIPBOARD");
    for (const char *name : {"UTF8_STRING", "STRING", "TEXT", "text/plain", "text/plain;charset=utf-8"})
        FTextAtoms.append(Atom(name));
    connect(FClipboard.get(), &TDesktopSelection::formatsRead, this, &TX11SelectionPaste::Saved);
    FDeadline = new QTimer(this);
    FDeadline->setSingleShot(true);
    FDeadline->setInterval(TakeTimeoutMs);
    connect(FDeadline, &QTimer::timeout, this, [this] {
        FWaitingForRequest = false;
        Restore(TResult::NotTaken);
    });
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TX11SelectionPaste::~TX11SelectionPaste()
{
    if (FConnection)
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
}

bool TX11SelectionPaste::IsAvailable() const
{
    return FConnection && FRoot != 0 && FClipboard->IsAvailable();
}

uint32_t TX11SelectionPaste::Atom(const char *name)
{
    const auto cookie = xcb_intern_atom(FConnection, 0, uint16_t(std::strlen(name)), name);
    TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(FConnection, cookie, nullptr));
    return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

quint32 TX11SelectionPaste::FocusedWindow()
{
    if (!FConnection)
        return 0;
    TReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
    // None and PointerRoot are no window.
    if (!reply || reply->focus == XCB_NONE || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return 0;
    return reply->focus;
}

QStringList TX11SelectionPaste::WindowClass(quint32 window)
{
    // The focus may be on a window inside the one that carries the class.
    for (int depth = 0; FConnection && window != 0 && window != FRoot && depth < 16; ++depth) {
        TReply<xcb_get_property_reply_t> property(xcb_get_property_reply(FConnection,
            xcb_get_property(FConnection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
        if (property && xcb_get_property_value_length(property.get()) > 0) {
            const QByteArray value(static_cast<const char *>(xcb_get_property_value(property.get())),
                xcb_get_property_value_length(property.get()));
            QStringList names;
            for (const QByteArray &name : value.split('\0'))
                if (!name.isEmpty())
                    names.append(QString::fromLatin1(name));
            return names;
        }
        TReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, window), nullptr));
        if (!tree)
            break;
        window = tree->parent;
    }
    return {};
}

void TX11SelectionPaste::ReturnFocus(quint32 window)
{
    if (!FConnection || window == 0)
        return;
    const quint32 focus = FocusedWindow();
    bool ours = false;
    for (const QWindow *own : QGuiApplication::allWindows())
        if (own->handle() && own->winId() == focus)
            ours = true;
    if (!ours)
        return;
    xcb_set_input_focus(FConnection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(FConnection);
}

void TX11SelectionPaste::Paste(const QString &text, quint32 window, bool shifted)
{
    const auto refuse = [this](TResult result) {
        QMetaObject::invokeMethod(
            this, [this, result] { Q_EMIT pasted(result); }, Qt::QueuedConnection);
    };
    if (!IsAvailable() || FBusy) {
        refuse(TResult::Unavailable);
        return;
    }
    if (window == 0 || FocusedWindow() != window) {
        refuse(TResult::FocusMoved);
        return;
    }
    FBusy = true;
    FText = text;
    FWindow = window;
    FShifted = shifted;
    FClipboard->ReadFormats(TDesktopSelection::TKind::Clipboard);
}

void TX11SelectionPaste::Saved(const TSelectionRead &read)
{
    if (!FBusy)
        return;
    if (read.Outcome != TSelectionRead::TOutcome::Read && read.Outcome != TSelectionRead::TOutcome::Empty) {
        FBusy = false;
        Q_EMIT pasted(TResult::ClipboardKept);
        return;
    }
    if (FocusedWindow() != FWindow) {
        FBusy = false;
        Q_EMIT pasted(TResult::FocusMoved);
        return;
    }
    FSaved = read;
    // The text in the forms Qt gives a text, and in the one GTK asks for
    // first, which Qt does not.
    auto *data = new QMimeData;
    data->setText(FText);
    data->setData(u"text/plain;charset=utf-8"_s, FText.toUtf8());
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    FWaitingForRequest = true;
    FDeadline->start();
    if (!SendKeys()) {
        FWaitingForRequest = false;
        FDeadline->stop();
        Restore(TResult::NotTaken);
    }
}

QList<uint8_t> TX11SelectionPaste::HeldKeys()
{
    QList<uint8_t> held;
    TReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(FConnection, xcb_query_keymap(FConnection), nullptr));
    if (!keymap)
        return held;
    for (int code = 8; code < 256; ++code)
        if (keymap->keys[code / 8] & (1 << (code % 8)))
            held.append(uint8_t(code));
    return held;
}

bool TX11SelectionPaste::SendKeys()
{
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(FConnection);
    if (!symbols)
        return false;
    const auto code = [symbols](xcb_keysym_t symbol) -> xcb_keycode_t {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, symbol);
        const xcb_keycode_t first = codes ? codes[0] : 0;
        std::free(codes);
        return first;
    };
    const xcb_keycode_t control = code(XK_Control_L);
    const xcb_keycode_t shift = code(XK_Shift_L);
    const xcb_keycode_t v = code(XK_v);
    xcb_key_symbols_free(symbols);
    if (control == 0 || v == 0 || (FShifted && shift == 0))
        return false;
    // The hotkey's keys may still be held: released first, so that the
    // window gets the paste keys alone, and the keyboard, which the
    // hotkey's grab holds until its key is up.
    for (const xcb_keycode_t held : HeldKeys())
        xcb_test_fake_input(FConnection, XCB_KEY_RELEASE, held, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    QList<xcb_keycode_t> keys {control};
    if (FShifted)
        keys.append(shift);
    keys.append(v);
    for (const xcb_keycode_t key : std::as_const(keys))
        xcb_test_fake_input(FConnection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (qsizetype i = keys.size() - 1; i >= 0; --i)
        xcb_test_fake_input(FConnection, XCB_KEY_RELEASE, keys[i], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(FConnection);
    return true;
}

void TX11SelectionPaste::Restore(TResult result)
{
    if (!FBusy)
        return;
    FBusy = false;
    FDeadline->stop();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (FSaved.Outcome == TSelectionRead::TOutcome::Read)
        clipboard->setMimeData(SavedMimeData(FSaved.Formats), QClipboard::Clipboard);
    else
        clipboard->clear(QClipboard::Clipboard);
    FSaved = {};
    FText.clear();
    Q_EMIT pasted(result);
}

// The server hands a request for the clipboard's data to its owner, the
// program; Qt serves it once this filter lets it pass, so the clipboard is
// put back after that, from the event loop.
bool TX11SelectionPaste::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!FWaitingForRequest || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) != XCB_SELECTION_REQUEST)
        return false;
    const auto *request = static_cast<const xcb_selection_request_event_t *>(message);
    if (request->selection != FClipboardAtom)
        return false;
    // Only a request for the text is the paste: a window may first ask for
    // formats of its own, which the text is not offered in.
    if (!FTextAtoms.contains(request->target))
        return false;
    FWaitingForRequest = false;
    QMetaObject::invokeMethod(
        this, [this] { Restore(TResult::Pasted); }, Qt::QueuedConnection);
    return false;
}
