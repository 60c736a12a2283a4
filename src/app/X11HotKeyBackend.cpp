/*
 * Implements the hot-key backend on X11 by grabbing key combinations on the root window with xcb
 * and recognising their presses in a Qt native event filter. registerKey turns the key into a
 * keycode and the modifiers into an X mask, then grabs that pair once per lock-key variant. It
 * records the pair in m_grabs by id. nativeEventFilter matches presses against m_grabs with the
 * lock bits removed, and unregisterKey and the destructor ungrab the same four variants.
 */
#include "X11HotKeyBackend.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace corvel {

namespace {
// NumLock is taken as Mod2 and CapsLock as the Lock bit; every grab is repeated with each of the
// four combinations below.
constexpr quint16 numLock = XCB_MOD_MASK_2;
constexpr quint16 capsLock = XCB_MOD_MASK_LOCK;
constexpr quint16 lockVariants[] = {0, numLock, capsLock, numLock | capsLock};
constexpr quint32 keysymT = 0x0074; // XK_t

quint16 x11Modifiers(quint32 modifiers)
{
    quint16 mask = 0;
    // Only the command and shift flags are mapped, command to Mod4; any other bit is dropped.
    if (modifiers & GlobalHotKey::commandModifier)
        mask |= XCB_MOD_MASK_4; // Super
    if (modifiers & GlobalHotKey::shiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}
} // namespace

std::unique_ptr<X11HotKeyBackend> X11HotKeyBackend::create()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t *connection = x11->connection();
    // Uses the first screen's root window.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return nullptr;
    return std::unique_ptr<X11HotKeyBackend>(new X11HotKeyBackend(connection, screen->root));
}

X11HotKeyBackend::X11HotKeyBackend(xcb_connection_t *connection, quint32 root)
    : m_connection(connection), m_root(root)
{
    // Stays installed for the object's life and is removed in the destructor.
    qGuiApp->installNativeEventFilter(this);
}

X11HotKeyBackend::~X11HotKeyBackend()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    // Ungrabs every variant of every recorded grab; xcb_flush sends the requests, as none of them
    // waits for a reply.
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it)
        for (const quint16 variant : lockVariants)
            xcb_ungrab_key(m_connection, it->keycode, m_root, it->modifiers | variant);
    xcb_flush(m_connection);
}

bool X11HotKeyBackend::registerKey(quint32 keyCode, quint32 modifiers, quint32 id)
{
    if (keyCode != GlobalHotKey::keyT)
        return false; // the app only ever asks for T
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
    // The lookup returns a list of keycodes and only the first is used; a missing table or mapping
    // gives 0, which refuses the key.
    xcb_keycode_t *codes = symbols ? xcb_key_symbols_get_keycode(symbols, keysymT) : nullptr;
    const quint8 keycode = codes ? codes[0] : 0;
    std::free(codes);
    if (symbols)
        xcb_key_symbols_free(symbols);
    if (keycode == 0)
        return false;

    const quint16 mask = x11Modifiers(modifiers);
    bool granted = true;
    for (const quint16 variant : lockVariants) {
        // Checked requests let xcb_request_check wait for each grab's error, so refusal is known
        // before returning; owner_events is 1.
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            m_connection, 1, m_root, mask | variant, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            granted = false; // BadAccess: another client holds the combination
            std::free(error);
        }
    }
    // A failure on any variant ungrabs all four, so no partial set of combinations stays held.
    if (!granted) {
        for (const quint16 variant : lockVariants)
            xcb_ungrab_key(m_connection, keycode, m_root, mask | variant);
        xcb_flush(m_connection);
        return false;
    }
    // insert replaces an earlier grab under the same id.
    m_grabs.insert(id, {keycode, mask});
    return true;
}

void X11HotKeyBackend::unregisterKey(quint32 id)
{
    const auto grab = m_grabs.take(id);
    for (const quint16 variant : lockVariants)
        xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers | variant);
    xcb_flush(m_connection);
}

bool X11HotKeyBackend::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit marks events sent by another client; masking it accepts those key presses too.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
    // Lock bits are cleared before an exact comparison, so Super+Shift+T matches with NumLock on
    // but not with Ctrl also held.
    const quint16 state = press->state & ~(numLock | capsLock);
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        if (it->keycode == press->detail && it->modifiers == state) {
            GlobalHotKey::dispatch(GlobalHotKey::signature, it.key());
            // Returning true consumes the press so Qt does not deliver it further.
            return true;
        }
    }
    return false;
}

} // namespace corvel
