#pragma once

#include "GlobalHotKey.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

struct xcb_connection_t;

namespace corvel {

// Grabs keys on the X11 root window: the combination itself and with NumLock, CapsLock and both,
// so the lock keys do not get in the way. Presses arrive through Qt's native event filter.
class X11HotKeyBackend : public HotKeyBackend, public QAbstractNativeEventFilter
{
public:
    // Null when the application is not running on X11.
    static std::unique_ptr<X11HotKeyBackend> create();
    ~X11HotKeyBackend() override;

    bool registerKey(quint32 keyCode, quint32 modifiers, quint32 id) override;
    void unregisterKey(quint32 id) override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    X11HotKeyBackend(xcb_connection_t *connection, quint32 root);

    struct Grab
    {
        quint8 keycode;
        quint16 modifiers;
    };

    xcb_connection_t *m_connection;
    quint32 m_root;
    QHash<quint32, Grab> m_grabs; // by hot-key id
};

} // namespace corvel
