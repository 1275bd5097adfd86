// An owner of the PRIMARY selection for the selection tests, in one of the
// ways a real one can be hard to read:
//
//   selection-owner secret <text>   offers the text marked by a password
//                                   manager as secret (x-kde-passwordManagerHint)
//   selection-owner silent          never answers a request
//   selection-owner endless         answers with an increment that never ends
//
// It says "owned" on standard output once it holds the selection, then the
// name of every target it is asked for, one a line, and ends when its
// standard input ends or it is killed.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

xcb_connection_t *Connection = nullptr;

// Waits for the server's reply, so each call is a round trip. The atom is created if it does not
// exist yet; a failed request gives XCB_ATOM_NONE.
xcb_atom_t Atom(const char *name)
{
    const auto cookie = xcb_intern_atom(Connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(Connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The name in the reply has no terminating zero, so its length is passed along. A failed request
// gives an empty name. The reply belongs to the caller and is freed here.
std::string AtomName(xcb_atom_t atom)
{
    xcb_get_atom_name_reply_t *reply =
        xcb_get_atom_name_reply(Connection, xcb_get_atom_name(Connection, atom), nullptr);
    std::string name;
    if (reply)
        name.assign(xcb_get_atom_name_name(reply), size_t(xcb_get_atom_name_name_length(reply)));
    std::free(reply);
    return name;
}

// Tells the requestor that its request is done. The time, selection and target are copied from the
// request so that the requestor can match the answer to it. Call it after the property has been
// written, since the requestor may read the property as soon as this arrives.
void Notify(const xcb_selection_request_event_t *request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = property;
    xcb_send_event(
        Connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    const std::string text = argc > 2 ? argv[2] : "";
    Connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(Connection))
        return 1;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
    // The window is never mapped. It exists because a selection is owned by a window, and it goes
    // away with the connection when the program ends.
    const xcb_window_t window = xcb_generate_id(Connection);
    xcb_create_window(Connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t primary = XCB_ATOM_PRIMARY;
    xcb_set_selection_owner(Connection, window, primary, XCB_CURRENT_TIME);
    // These calls wait for replies, and the server handles requests in order, so the ownership
    // request above has been processed before "owned" is printed.
    const xcb_atom_t targets = Atom("TARGETS");
    const xcb_atom_t utf8 = Atom("UTF8_STRING");
    const xcb_atom_t hint = Atom("x-kde-passwordManagerHint");
    const xcb_atom_t incr = Atom("INCR");
    xcb_flush(Connection);
    std::printf("owned\n");
    // Standard output is buffered in full when it is a pipe; without the flush a waiting parent
    // would not see the line.
    std::fflush(stdout);

    // The endless increment: the requestor and property it goes to.
    xcb_window_t endlessTo = XCB_NONE;
    xcb_atom_t endlessProperty = XCB_NONE;
    // One piece of the endless answer, 65536 bytes. It must not be empty: a piece of length zero
    // is how an incremental transfer ends.
    const std::vector<char> chunk(64 * 1024, 'x');

    pollfd fds[2] = {{xcb_get_file_descriptor(Connection), POLLIN, 0}, {0, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0)
            return 1;
        // Input is read and thrown away; only its end or an error matters, and it ends the
        // program.
        if (fds[1].revents) {
            char buffer[64];
            if (read(0, buffer, sizeof buffer) <= 0)
                return 0;
        }
        // Empties the queue before the next poll. Waiting for a reply in AtomName can move events
        // from the socket into xcb's own queue, where poll would not see them.
        while (xcb_generic_event_t *event = xcb_poll_for_event(Connection)) {
            // The top bit marks an event sent by another client through SendEvent; it is cleared
            // to get the plain type.
            const int type = event->response_type & ~0x80;
            if (type == XCB_SELECTION_REQUEST) {
                const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
                std::printf("%s\n", AtomName(request->target).c_str());
                std::fflush(stdout);
                if (mode == "secret") {
                    if (request->target == targets) {
                        // The hint is listed among the targets so that a reader can notice it
                        // before it asks for the text.
                        const xcb_atom_t offered[] = {targets, utf8, hint};
                        xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, request->requestor,
                            request->property, XCB_ATOM_ATOM, 32, 3, offered);
                    } else if (request->target == hint) {
                        // Format 8 counts bytes: the six letters, without the terminating zero.
                        xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, request->requestor,
                            request->property, utf8, 8, 6, "secret");
                    } else if (request->target == utf8) {
                        xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, request->requestor,
                            request->property, utf8, 8, uint32_t(text.size()), text.data());
                    }
                    Notify(request, request->property);
                } else if (mode == "endless") {
                    if (request->target == targets) {
                        const xcb_atom_t offered[] = {targets, utf8};
                        xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, request->requestor,
                            request->property, XCB_ATOM_ATOM, 32, 2, offered);
                    } else {
                        // The size announced for the transfer, 1073741824 bytes. It is a hint of
                        // how much will come, and nothing below counts down from it.
                        const uint32_t size = 1u << 30;
                        // Deletions of the property are reported only to clients that asked for
                        // them, so this comes before the property is written. Event masks are kept
                        // per client, so the requestor's own mask stays as it was.
                        const uint32_t masks[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
                        xcb_change_window_attributes(
                            Connection, request->requestor, XCB_CW_EVENT_MASK, masks);
                        xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, request->requestor,
                            request->property, incr, 32, 1, &size);
                        // Only the latest requestor is served: a new request takes the place of
                        // the one before.
                        endlessTo = request->requestor;
                        endlessProperty = request->property;
                    }
                    Notify(request, request->property);
                }
                // silent: no answer at all.
            } else if (type == XCB_PROPERTY_NOTIFY && endlessTo != XCB_NONE) {
                // Each write below raises a property event of its own, with the state "new value".
                // Checking for the deleted state keeps the program from answering itself and
                // overwriting a piece that has not been read.
                const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
                // The requestor took the last piece: the next one, without end.
                if (notify->window == endlessTo && notify->atom == endlessProperty
                    && notify->state == XCB_PROPERTY_DELETE)
                    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, endlessTo, endlessProperty, utf8,
                        8, uint32_t(chunk.size()), chunk.data());
            }
            // The request and notify pointers point into the event, so it is freed only after the
            // last use of them.
            std::free(event);
        }
        // Sends what the loop has queued. Without it the answers could stay in the buffer while
        // poll waits without a time limit.
        xcb_flush(Connection);
    }
}
