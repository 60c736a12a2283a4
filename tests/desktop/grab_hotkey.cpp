// Holds Super+Shift+T on the X display (all lock variants) until killed, like another app would.
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

int main()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // Exits with 1 when no display connection can be made.
    if (xcb_connection_has_error(connection))
        return 1;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    // Uses the first keycode mapped to the keysym; the returned array is released with free below.
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, 0x0074);
    const uint16_t base = XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT;
    // Grabbing each combination of the two extra masks keeps the key held whatever their state.
    const uint16_t variants[] = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};
    for (const uint16_t variant : variants)
        xcb_grab_key(connection, 1, screen->root, base | variant, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    std::free(codes);
    xcb_key_symbols_free(symbols);
    xcb_flush(connection);
    std::puts("grabbed");
    std::fflush(stdout);
    // Sleeps until a signal ends the process, keeping the grabs alive.
    pause();
    return 0;
}
