// Pointer input as the user makes it, for the tests under KWin: a client of
// KWin's fake-input protocol (org_kde_kwin_fake_input). It reads commands
// from standard input, one a line, and answers "ok" to each once KWin has
// taken it (a round trip), or "error" to one it does not know:
//
//   move X Y     the pointer to (X, Y) on the screen
//   press        the left button down
//   release      the left button up
//
// It ends at the end of its input. Exit status 1: no Wayland display, or
// the compositor offers no fake input.

#include "fake-input-client-protocol.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <wayland-client.h>

namespace {

constexpr uint32_t ButtonLeft = 0x110; // BTN_LEFT of linux/input-event-codes.h

org_kde_kwin_fake_input *FakeInput = nullptr;

void GlobalAdded(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        FakeInput = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, version < 4 ? version : 4));
}

void GlobalRemoved(void *, wl_registry *, uint32_t) { }

const wl_registry_listener RegistryListener = {GlobalAdded, GlobalRemoved};

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::cerr << "fake-input: no Wayland display" << std::endl;
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, nullptr);
    wl_display_roundtrip(display);
    if (!FakeInput || wl_proxy_get_version(reinterpret_cast<wl_proxy *>(FakeInput)) < 3) {
        std::cerr << "fake-input: the compositor offers no fake input (version 3)" << std::endl;
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(FakeInput, "Quillory's tests", "drives the window under test");

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "move") {
            double x = 0, y = 0;
            words >> x >> y;
            org_kde_kwin_fake_input_pointer_motion_absolute(
                FakeInput, wl_fixed_from_double(x), wl_fixed_from_double(y));
        } else if (command == "press" || command == "release") {
            org_kde_kwin_fake_input_button(FakeInput, ButtonLeft,
                command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (command == "key") {
            // A key by its evdev code, 1 pressed and 0 released.
            uint32_t code = 0, down = 0;
            words >> code >> down;
            if (wl_proxy_get_version(reinterpret_cast<wl_proxy *>(FakeInput)) < 4) {
                std::cout << "error" << std::endl;
                continue;
            }
            org_kde_kwin_fake_input_keyboard_key(
                FakeInput, code, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        } else {
            std::cout << "error" << std::endl;
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            std::cerr << "fake-input: the connection ended" << std::endl;
            return 1;
        }
        std::cout << "ok" << std::endl;
    }
    org_kde_kwin_fake_input_destroy(FakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
