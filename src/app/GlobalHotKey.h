#pragma once

#include <QHash>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace corvel {

// Where hot keys are actually grabbed (X11, a portal, or a test double).
class HotKeyBackend
{
public:
    virtual ~HotKeyBackend() = default;
    // keyCode and modifiers use the app's portable codes (see GlobalHotKey); false: refused.
    virtual bool registerKey(quint32 keyCode, quint32 modifiers, quint32 id) = 0;
    virtual void unregisterKey(quint32 id) = 0;
};

// A system-wide hot key. Registrations live in a process-wide registry keyed by an id that is
// unique in the process (ids are used up by failed registrations too); a backend reports presses
// by id and the callback then runs on the GUI thread, never inside the backend's event handling.
class GlobalHotKey
{
public:
    // The portable codes: the T key, and the command (here Super) and shift modifiers.
    static constexpr quint32 keyT = 17;
    static constexpr quint32 commandModifier = 256;
    static constexpr quint32 shiftModifier = 512;
    static constexpr quint32 signature = ('C' << 24) | ('r' << 16) | ('v' << 8) | 'l'; // "Crvl"

    using Trigger = std::function<void()>;

    // The registered hot key, owned by the registry; null when the backend refused it.
    static GlobalHotKey *create(quint32 keyCode, quint32 modifiers, Trigger onTrigger,
                                HotKeyBackend &backend);
    // Called by backends for a press: schedules the callback of `id`, if registered.
    static void dispatch(quint32 signature, quint32 id);
    // Unregisters everything (at exit, and between tests).
    static void releaseAll();
    static quint32 nextId() { return s_nextId; }

    ~GlobalHotKey();
    quint32 id() const { return m_id; }

private:
    GlobalHotKey(quint32 id, Trigger onTrigger, HotKeyBackend &backend);

    quint32 m_id;
    Trigger m_onTrigger;
    HotKeyBackend &m_backend;
    bool m_registered = false;

    static inline quint32 s_nextId = 1;
    static QHash<quint32, std::shared_ptr<GlobalHotKey>> &registry();
};

} // namespace corvel
