/*
 * Keeps each registered hot key in a function-static registry of shared pointers keyed by id, and
 * hands out raw pointers that the registry owns. Backend presses become queued calls on the
 * application's event loop. A key is unregistered from its backend only when its last owner drops
 * it, for example when releaseAll clears the registry.
 */
#include "GlobalHotKey.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace corvel {

QHash<quint32, std::shared_ptr<GlobalHotKey>> &GlobalHotKey::registry()
{
    static QHash<quint32, std::shared_ptr<GlobalHotKey>> entries;
    return entries;
}

GlobalHotKey::GlobalHotKey(quint32 id, Trigger onTrigger, HotKeyBackend &backend)
    : m_id(id), m_onTrigger(std::move(onTrigger)), m_backend(backend)
{
}

GlobalHotKey::~GlobalHotKey()
{
    if (m_registered)
        m_backend.unregisterKey(m_id);
}

GlobalHotKey *GlobalHotKey::create(quint32 keyCode, quint32 modifiers, Trigger onTrigger,
                                   HotKeyBackend &backend)
{
    // The id is used up before the backend answers, so a refused registration still consumes one.
    const quint32 id = s_nextId++;
    std::shared_ptr<GlobalHotKey> hotKey(new GlobalHotKey(id, std::move(onTrigger), backend));
    if (!backend.registerKey(keyCode, modifiers, id))
        return nullptr;
    hotKey->m_registered = true;
    registry().insert(id, hotKey);
    return hotKey.get();
}

void GlobalHotKey::dispatch(quint32, quint32 id)
{
    // The signature is not compared: ids alone are unique in the process.
    const auto entry = registry().value(id);
    if (!entry)
        return;
    // A weak pointer guards against releaseAll running between dispatch and the queued call. In
    // that case the callback is skipped.
    std::weak_ptr<GlobalHotKey> weak = entry;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
            if (const auto hotKey = weak.lock(); hotKey && hotKey->m_onTrigger)
                hotKey->m_onTrigger();
        },
        Qt::QueuedConnection);
}

void GlobalHotKey::releaseAll() { registry().clear(); }

} // namespace corvel
