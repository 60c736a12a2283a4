#pragma once

#include "GlobalHotKey.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

namespace corvel {

// One entry of the portal's shortcut list: a(sa{sv}).
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut);

// System-wide shortcuts through xdg-desktop-portal's GlobalShortcuts interface, for Wayland
// desktops where no client may grab keys. Binding is asynchronous: the desktop may ask the user
// first; a refusal is reported as a diagnostic line.
class PortalHotKeyBackend : public QObject, public HotKeyBackend
{
    Q_OBJECT
public:
    static constexpr const char *service = "org.freedesktop.portal.Desktop";
    static constexpr const char *path = "/org/freedesktop/portal/desktop";
    static constexpr const char *interface = "org.freedesktop.portal.GlobalShortcuts";
    static constexpr const char *shortcutId = "toggle-panel";

    // Null when the bus has no portal offering global shortcuts.
    static std::unique_ptr<PortalHotKeyBackend> create(QDBusConnection bus = QDBusConnection::sessionBus());

    bool registerKey(quint32 keyCode, quint32 modifiers, quint32 id) override;
    void unregisterKey(quint32 id) override;

signals:
    void bound(bool accepted);

private slots:
    void onActivated(const QDBusMessage &signal);
    void onSessionCreated(uint response, const QVariantMap &results);
    void onBound(uint response, const QVariantMap &results);

private:
    explicit PortalHotKeyBackend(QDBusConnection bus);
    // The object path on which the portal will answer a request made with `token`.
    QString requestPath(const QString &token) const;

    QDBusConnection m_bus;
    QString m_session;
    quint32 m_hotKeyId = 0;
    int m_tokens = 0;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::PortalShortcut)
