// A second X client for the hotkey tests: it grabs one key combination on
// the root window, says "held" on standard output and keeps the grab until
// its standard input ends or it is killed.
//
//   key-holder <keysym name> [ctrl] [alt] [shift]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

xcb_keysym_t SymbolOf(const char *name)
{
    if (std::strlen(name) == 1 && name[0] >= 'a' && name[0] <= 'z')
        return xcb_keysym_t(name[0]);
    if (name[0] == 'F' && name[1] != '\0')
        return xcb_keysym_t(0xffbe + std::atoi(name + 1) - 1);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    const xcb_keysym_t symbol = SymbolOf(argv[1]);
    uint16_t modifiers = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "ctrl") == 0)
            modifiers |= XCB_MOD_MASK_CONTROL;
        else if (std::strcmp(argv[i], "alt") == 0)
            modifiers |= XCB_MOD_MASK_1;
        else if (std::strcmp(argv[i], "shift") == 0)
            modifiers |= XCB_MOD_MASK_SHIFT;
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (!symbol || xcb_connection_has_error(connection))
        return 1;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, symbol);
    if (!codes)
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    for (const uint16_t lock : locks) {
        const auto cookie = xcb_grab_key_checked(connection, 1, root, uint16_t(modifiers | lock), codes[0],
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            std::free(error);
            return 1;
        }
    }
    std::puts("held");
    std::fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) { }
    xcb_disconnect(connection);
    return 0;
}
