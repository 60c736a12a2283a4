/*
 * Binds the app's one global hot key through the desktop portal's GlobalShortcuts D-Bus interface
 * and turns the portal's Activated signal into a GlobalHotKey dispatch. create probes the portal
 * before building an object. registerKey then starts a chain of two asynchronous requests:
 * CreateSession is answered in onSessionCreated and BindShortcuts in onBound. Each answer arrives
 * as a Response signal on a request path derived from a token. The chain shares the counter
 * m_tokens, so each handler rebuilds its own token from the counter's current value, while
 * m_session and m_hotKeyId decide which Activated signals count.
 */
#include "PortalHotKeyBackend.h"

#include "Diagnostics.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>

namespace corvel {

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    // Marshals the (sa{sv}) structure for one shortcut: the id first, then its property map.
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

std::unique_ptr<PortalHotKeyBackend> PortalHotKeyBackend::create(QDBusConnection bus)
{
    if (!bus.isConnected())
        return nullptr;
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QString::fromLatin1(interface) << QStringLiteral("version");
    // Reading the interface's version property gets an error reply when no portal offers
    // GlobalShortcuts; the call waits at most 2000 ms while still processing GUI events.
    const QDBusMessage reply = bus.call(get, QDBus::BlockWithGui, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return nullptr;
    // Registered once a portal exists, before any call marshals a shortcut list.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    return std::unique_ptr<PortalHotKeyBackend>(new PortalHotKeyBackend(bus));
}

PortalHotKeyBackend::PortalHotKeyBackend(QDBusConnection bus) : m_bus(std::move(bus))
{
    // Subscribed for the object's whole life; onActivated filters what arrives.
    m_bus.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
                  QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
}

QString PortalHotKeyBackend::requestPath(const QString &token) const
{
    // Request paths use the caller's unique bus name without its leading colon and with dots as
    // underscores: ':1.42' with token 'corvel3' gives .../request/1_42/corvel3.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

bool PortalHotKeyBackend::registerKey(quint32 keyCode, quint32 modifiers, quint32 id)
{
    // m_hotKeyId is taken before the portal answers, so after a refusal it stays set and further
    // registrations are refused until unregisterKey clears it.
    if (keyCode != GlobalHotKey::keyT || m_hotKeyId != 0)
        return false; // the app registers exactly one hot key
    Q_UNUSED(modifiers);
    m_hotKeyId = id;
    // Pre-increment: the first registration uses 'corvel1', and onSessionCreated reads the same
    // counter back.
    const QString token = QStringLiteral("corvel%1").arg(++m_tokens);
    // Listen before asking, so an answer cannot slip past.
    m_bus.connect(QString::fromLatin1(service), requestPath(token), QStringLiteral("org.freedesktop.portal.Request"),
                  QStringLiteral("Response"), this, SLOT(onSessionCreated(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), QStringLiteral("CreateSession"));
    // The same token names both the request and the session handle.
    call << QVariantMap{{"handle_token", token}, {"session_handle_token", token}};
    // The result comes as the Response signal connected above, not as this call's reply.
    m_bus.asyncCall(call);
    return true;
}

void PortalHotKeyBackend::onSessionCreated(uint response, const QVariantMap &results)
{
    // m_tokens has not moved since registerKey, so this rebuilds that call's token and drops the
    // one-shot Response subscription.
    const QString token = QStringLiteral("corvel%1").arg(m_tokens);
    m_bus.disconnect(QString::fromLatin1(service), requestPath(token), QStringLiteral("org.freedesktop.portal.Request"),
                     QStringLiteral("Response"), this, SLOT(onSessionCreated(uint, QVariantMap)));
    m_session = results.value(QStringLiteral("session_handle")).toString();
    // A nonzero response code or a missing session_handle both count as refusal; m_session is then
    // empty, which keeps unregisterKey from sending Close.
    if (response != 0 || m_session.isEmpty()) {
        Diagnostics::write(QStringLiteral("Failed to register the global hotkey (Super+Shift+T) -- the desktop "
                                          "refused it. Bind `corvel --toggle` to a keyboard shortcut instead."));
        emit bound(false);
        return;
    }
    const QString bindToken = QStringLiteral("corvel%1").arg(++m_tokens);
    m_bus.connect(QString::fromLatin1(service), requestPath(bindToken), QStringLiteral("org.freedesktop.portal.Request"),
                  QStringLiteral("Response"), this, SLOT(onBound(uint, QVariantMap)));
    const QList<PortalShortcut> shortcuts{
        {QString::fromLatin1(shortcutId),
         {{"description", QStringLiteral("Show or hide the Corvel panel")},
          {"preferred_trigger", QStringLiteral("LOGO+SHIFT+t")}}}};
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), QStringLiteral("BindShortcuts"));
    // Arguments in order: session object path, the a(sa{sv}) list, an empty parent-window
    // identifier, and options carrying the request token.
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap{{"handle_token", bindToken}};
    m_bus.asyncCall(call);
}

void PortalHotKeyBackend::onBound(uint response, const QVariantMap &)
{
    // Rebuilds the bind token to drop its subscription; only response code 0 is reported as
    // accepted.
    const QString token = QStringLiteral("corvel%1").arg(m_tokens);
    m_bus.disconnect(QString::fromLatin1(service), requestPath(token), QStringLiteral("org.freedesktop.portal.Request"),
                     QStringLiteral("Response"), this, SLOT(onBound(uint, QVariantMap)));
    if (response != 0)
        Diagnostics::write(QStringLiteral("Failed to register the global hotkey (Super+Shift+T) -- the desktop "
                                          "refused it. Bind `corvel --toggle` to a keyboard shortcut instead."));
    emit bound(response == 0);
}

void PortalHotKeyBackend::unregisterKey(quint32 id)
{
    if (id != m_hotKeyId)
        return;
    m_hotKeyId = 0;
    // Close goes out only when a session object path was received; clearing m_hotKeyId already
    // makes onActivated ignore the session.
    if (m_session.startsWith(u'/'))
        m_bus.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(service), m_session,
                                                       QStringLiteral("org.freedesktop.portal.Session"),
                                                       QStringLiteral("Close")));
}

void PortalHotKeyBackend::onActivated(const QDBusMessage &signal)
{
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
    const QList<QVariant> arguments = signal.arguments();
    // Without at least a session and a shortcut id there is nothing to match.
    if (arguments.size() < 2)
        return;
    const QString session = arguments.at(0).value<QDBusObjectPath>().path();
    const QString shortcut = arguments.at(1).toString();
    // Acts only while an id is held and only for this object's session and shortcut id; the
    // timestamp and options are not read.
    if (m_hotKeyId != 0 && session == m_session && shortcut == QLatin1String(shortcutId))
        GlobalHotKey::dispatch(GlobalHotKey::signature, m_hotKeyId);
}

} // namespace corvel
