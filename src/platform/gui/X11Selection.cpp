#include "platform/gui/X11Selection.h"

#include "platform/gui/X11GlobalHotkeys.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// The property of our window that owners write the content into.
constexpr char PropertyName[] = "QUILLORY_SELECTION";
constexpr int MaxFormats = 64;

// Targets that are no content of their own.
bool IsMetaTarget(const QByteArray &name)
{
    static const QByteArray meta[] = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE",
        "INSERT_SELECTION", "INSERT_PROPERTY", "ATOM_PAIR", "CLIPBOARD_MANAGER"};
    for (const QByteArray &m : meta)
        if (name == m)
            return true;
    return false;
}

template<typename T> struct TFree
{
    void operator()(T *p) const { std::free(p); }
};
template<typename T> using TReply = std::unique_ptr<T, TFree<T>>;

} // namespace

TX11Selection::TX11Selection(QObject *parent)
    : TDesktopSelection(parent)
{
    if (!TX11GlobalHotkeys::Usable())
        return;
    int screenNumber = 0;
    FConnection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(FConnection)) {
        xcb_disconnect(FConnection);
        FConnection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(FConnection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.data) {
        xcb_disconnect(FConnection);
        FConnection = nullptr;
        return;
    }
    FWindow = xcb_generate_id(FConnection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, screens.data->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(FConnection);
    FNotifier = new QSocketNotifier(xcb_get_file_descriptor(FConnection), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TX11Selection::Pump);
    FDeadline = new QTimer(this);
    FDeadline->setSingleShot(true);
    FDeadline->setInterval(TimeoutMs);
    connect(FDeadline, &QTimer::timeout, this, [this] { Finish(TSelectionRead::TOutcome::NoAnswer); });
}

TX11Selection::~TX11Selection()
{
    if (FConnection)
        xcb_disconnect(FConnection);
}

bool TX11Selection::IsAvailable() const
{
    return FConnection != nullptr;
}

uint32_t TX11Selection::Atom(const char *name)
{
    const QByteArray key(name);
    if (const auto it = FAtoms.constFind(key); it != FAtoms.cend())
        return *it;
    const auto cookie = xcb_intern_atom(FConnection, 0, uint16_t(std::strlen(name)), name);
    TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(FConnection, cookie, nullptr));
    const uint32_t atom = reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
    FAtoms.insert(key, atom);
    return atom;
}

QByteArray TX11Selection::AtomName(uint32_t atom)
{
    for (auto it = FAtoms.cbegin(); it != FAtoms.cend(); ++it)
        if (*it == atom)
            return it.key();
    TReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(FConnection, xcb_get_atom_name(FConnection, atom), nullptr));
    if (!reply)
        return {};
    const QByteArray name(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
    FAtoms.insert(name, atom);
    return name;
}

void TX11Selection::ReadText(TKind kind)
{
    Start(kind, false);
}

void TX11Selection::ReadFormats(TKind kind)
{
    Start(kind, true);
}

void TX11Selection::Start(TKind kind, bool formats)
{
    if (!FConnection || Reading()) {
        const TSelectionRead refused;
        QMetaObject::invokeMethod(
            this,
            [this, refused, formats] {
                if (formats)
                    Q_EMIT formatsRead(refused);
                else
                    Q_EMIT textRead(refused);
            },
            Qt::QueuedConnection);
        return;
    }
    FFormats = formats;
    FRead = {};
    FHintChecked = false;
    FTaken = 0;
    FBound = formats ? MaxFormatsBytes : MaxTextBytes;
    FSelection = Atom(kind == TKind::Primary ? "PRIMARY" : "CLIPBOARD");
    FStep = TStep::Targets;
    FDeadline->start();
    TReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        FConnection, xcb_get_selection_owner(FConnection, FSelection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) {
        Finish(TSelectionRead::TOutcome::Empty);
        return;
    }
    Request(Atom("TARGETS"));
}

void TX11Selection::Request(uint32_t target)
{
    FTarget = target;
    FData.clear();
    FIncrement = false;
    const uint32_t property = Atom(PropertyName);
    xcb_delete_property(FConnection, FWindow, property);
    xcb_convert_selection(FConnection, FWindow, FSelection, target, property, XCB_CURRENT_TIME);
    xcb_flush(FConnection);
}

// Replies waited for on this connection may have read events into its
// queue; they are handled here too.
void TX11Selection::Pump()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(FConnection)) {
        Handle(event);
        std::free(event);
    }
}

void TX11Selection::Handle(const void *message)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if (FStep == TStep::Idle)
        return;
    switch (event->response_type & ~0x80) {
    case XCB_SELECTION_NOTIFY: {
        const auto *notify = static_cast<const xcb_selection_notify_event_t *>(message);
        if (notify->requestor != FWindow || notify->selection != FSelection || notify->target != FTarget
            || FIncrement)
            return;
        if (notify->property == XCB_ATOM_NONE)
            Converted(std::nullopt);
        else
            TakeProperty();
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
        if (FIncrement && notify->window == FWindow && notify->atom == Atom(PropertyName)
            && notify->state == XCB_PROPERTY_NEW_VALUE)
            TakeIncrement();
        break;
    }
    default:
        break;
    }
}

void TX11Selection::TakeProperty()
{
    const uint32_t property = Atom(PropertyName);
    const uint32_t room = uint32_t(std::min<qint64>((FBound - FTaken) / 4 + 1, UINT32_MAX));
    TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(FConnection,
        xcb_get_property(FConnection, 1, FWindow, property, XCB_GET_PROPERTY_TYPE_ANY, 0, room), nullptr));
    if (!reply) {
        Converted(std::nullopt);
        return;
    }
    if (reply->type == Atom("INCR")) {
        // Deleting the property (done by the read) asks for the first piece.
        FIncrement = true;
        return;
    }
    const int bytes = xcb_get_property_value_length(reply.get());
    if (reply->bytes_after > 0 || FTaken + bytes > FBound) {
        xcb_delete_property(FConnection, FWindow, property);
        xcb_flush(FConnection);
        Finish(TSelectionRead::TOutcome::TooLarge);
        return;
    }
    FTaken += bytes;
    Converted(QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), bytes));
}

void TX11Selection::TakeIncrement()
{
    const uint32_t property = Atom(PropertyName);
    const uint32_t room = uint32_t(std::min<qint64>((FBound - FTaken) / 4 + 1, UINT32_MAX));
    TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(FConnection,
        xcb_get_property(FConnection, 1, FWindow, property, XCB_GET_PROPERTY_TYPE_ANY, 0, room), nullptr));
    xcb_flush(FConnection);
    if (!reply) {
        Finish(TSelectionRead::TOutcome::NoAnswer);
        return;
    }
    const int bytes = xcb_get_property_value_length(reply.get());
    if (reply->bytes_after > 0 || FTaken + bytes > FBound) {
        // The owner's transfer is left to its own time-out.
        Finish(TSelectionRead::TOutcome::TooLarge);
        return;
    }
    if (bytes == 0) {
        FIncrement = false;
        Converted(FData);
        return;
    }
    FTaken += bytes;
    FData.append(static_cast<const char *>(xcb_get_property_value(reply.get())), bytes);
}

void TX11Selection::Converted(const std::optional<QByteArray> &data)
{
    switch (FStep) {
    case TStep::Idle:
        return;
    case TStep::Targets: {
        QList<uint32_t> targets;
        if (data)
            for (qsizetype at = 0; at + 4 <= data->size(); at += 4) {
                uint32_t atom;
                std::memcpy(&atom, data->constData() + at, 4);
                targets.append(atom);
            }
        if (!FHintChecked && targets.contains(Atom("x-kde-passwordManagerHint"))) {
            FStep = TStep::Hint;
            Request(Atom("x-kde-passwordManagerHint"));
            return;
        }
        FTextTargets.clear();
        FPending.clear();
        if (FFormats) {
            for (const uint32_t target : std::as_const(targets))
                if (FPending.size() < MaxFormats && !IsMetaTarget(AtomName(target))
                    && !FPending.contains(target))
                    FPending.append(target);
            FStep = TStep::Format;
            NextFormat();
            return;
        }
        // An owner that lists no targets may still convert to text.
        for (const char *name : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "text/plain"})
            if (targets.isEmpty() || targets.contains(Atom(name)))
                FTextTargets.append(Atom(name));
        if (FTextTargets.isEmpty()) {
            Finish(TSelectionRead::TOutcome::Empty);
            return;
        }
        FStep = TStep::Text;
        Request(FTextTargets.takeFirst());
        return;
    }
    case TStep::Hint:
        if (data && data->trimmed() == "secret") {
            Finish(TSelectionRead::TOutcome::Secret);
            return;
        }
        // Not a secret after all: the targets once more, the hint not again.
        FHintChecked = true;
        FStep = TStep::Targets;
        Request(Atom("TARGETS"));
        return;
    case TStep::Text:
        if (!data) {
            if (FTextTargets.isEmpty())
                Finish(TSelectionRead::TOutcome::Empty);
            else
                Request(FTextTargets.takeFirst());
            return;
        }
        FRead.Text = FTarget == Atom("STRING") ? QString::fromLatin1(*data) : QString::fromUtf8(*data);
        // Some owners end their text with a zero.
        while (FRead.Text.endsWith(QChar(0)))
            FRead.Text.chop(1);
        Finish(FRead.Text.isEmpty() ? TSelectionRead::TOutcome::Empty : TSelectionRead::TOutcome::Read);
        return;
    case TStep::Format:
        if (data)
            FRead.Formats.append({AtomName(FTarget), *data});
        NextFormat();
        return;
    }
}

void TX11Selection::NextFormat()
{
    if (FPending.isEmpty()) {
        Finish(FRead.Formats.isEmpty() ? TSelectionRead::TOutcome::Empty : TSelectionRead::TOutcome::Read);
        return;
    }
    Request(FPending.takeFirst());
}

void TX11Selection::Finish(TSelectionRead::TOutcome outcome)
{
    if (FStep == TStep::Idle)
        return;
    FStep = TStep::Idle;
    FIncrement = false;
    FDeadline->stop();
    FRead.Outcome = outcome;
    if (outcome != TSelectionRead::TOutcome::Read) {
        FRead.Text.clear();
        FRead.Formats.clear();
    }
    const TSelectionRead read = std::exchange(FRead, {});
    const bool formats = FFormats;
    QMetaObject::invokeMethod(
        this,
        [this, read, formats] {
            if (formats)
                Q_EMIT formatsRead(read);
            else
                Q_EMIT textRead(read);
        },
        Qt::QueuedConnection);
}
