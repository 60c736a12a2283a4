// Hot key to panel on screen: presses Super+Shift+T through XTest and waits for the panel window
// (first argument: its X window id) to be exposed. Prints the median and worst of N showings.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace {
xcb_keycode_t keycode(xcb_key_symbols_t *symbols, xcb_keysym_t keysym)
{
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    return code;
}

// A round trip: everything sent before has reached the server.
void sync(xcb_connection_t *c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

void chord(xcb_connection_t *c, xcb_window_t root, const std::vector<xcb_keycode_t> &keys)
{
    // Modifiers go down first, each press flushed, as a person's fingers would.
    for (const auto key : keys) {
        xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, root, 0, 0, 0);
        sync(c);
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, root, 0, 0, 0);
    sync(c);
}

// Waits for an event of `type` on the panel; false after two seconds.
bool waitFor(xcb_connection_t *c, uint8_t type)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const bool match = (event->response_type & ~0x80) == type;
            std::free(event);
            if (match)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const xcb_window_t panel = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 50;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, panel, XCB_CW_EVENT_MASK, &mask);
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c);
    const std::vector<xcb_keycode_t> keys{keycode(symbols, 0xffeb), keycode(symbols, 0xffe1), keycode(symbols, 0x0074)};
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        chord(c, screen->root, keys);
        if (!waitFor(c, XCB_EXPOSE)) {
            std::fprintf(stderr, "the panel did not show (round %d)\n", i);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        chord(c, screen->root, keys);
        waitFor(c, XCB_UNMAP_NOTIFY);
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // past the reopen guard
    }
    std::sort(ms.begin(), ms.end());
    std::printf("hot key to panel exposed: median %.1f ms, worst %.1f ms (%d showings)\n", ms[ms.size() / 2], ms.back(), rounds);
    return 0;
}
