/*
 * Tests three things: GlobalHotKey registration and dispatch through a scripted backend,
 * PanelPlacement's position arithmetic, and PortalHotKeyBackend against a fake portal on a private
 * dbus-daemon. ScriptedBackend can refuse registrations and records the ids it grants and
 * releases. FakePortal answers CreateSession and BindShortcuts with request paths and sends each
 * Response later from a zero-delay timer. It can also emit Activated signals. Every test gets a
 * fresh backend, and cleanup releases every hot key so no registration outlives it.
 */
#include "GlobalHotKey.h"
#include "PanelPlacement.h"
#include "PortalHotKeyBackend.h"
#include "TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace corvel;

// Grants or refuses registrations and remembers what it was asked.
class ScriptedBackend : public HotKeyBackend
{
public:
    // When set, registerKey fails without recording the id.
    bool refuse = false;
    QList<quint32> registered;
    QList<quint32> unregistered;
    bool registerKey(quint32, quint32, quint32 id) override
    {
        if (refuse)
            return false;
        registered.append(id);
        return true;
    }
    void unregisterKey(quint32 id) override { unregistered.append(id); }
};

// The desktop's portal, as far as global shortcuts go.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    explicit FakePortal(QDBusConnection bus) : m_bus(bus) {}
    uint version() const { return 1; }
    // Response code sent for BindShortcuts; the default 0 is what the portal test expects to see
    // reported as bound(true).
    uint bindResponse = 0;
    QList<PortalShortcut> bound;
    // Set by CreateSession and reused as the session handle in Activated signals.
    QString session;

    void activate(const QString &shortcut)
    {
        QDBusMessage signal = QDBusMessage::createSignal(PortalHotKeyBackend::path, PortalHotKeyBackend::interface,
                                                         QStringLiteral("Activated"));
        // Arguments are the session handle, the shortcut id, a fixed value and empty options.
        signal << QVariant::fromValue(QDBusObjectPath(session)) << shortcut << qulonglong(1) << QVariantMap();
        m_bus.send(signal);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap &options)
    {
        // The session path combines the caller's mangled bus name with the session_handle_token it
        // chose.
        session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                      .arg(sender(), options.value("session_handle_token").toString());
        return respondLater(options.value("handle_token").toString(), 0, {{"session_handle", session}});
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath &, const QList<corvel::PortalShortcut> &shortcuts,
                                  const QString &, const QVariantMap &options)
    {
        bound = shortcuts;
        return respondLater(options.value("handle_token").toString(), bindResponse, {});
    }

private:
    // Turns a unique bus name such as ":1.42" into "1_42" by dropping the first character and
    // replacing dots.
    QString sender() const { return message().service().mid(1).replace(u'.', u'_'); }

    // Returns the request path at once, while the Response signal goes out from the event loop
    // after the method reply.
    QDBusObjectPath respondLater(const QString &token, uint response, const QVariantMap &results)
    {
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender(), token);
        // Captures request, response and results by value because this function returns before the
        // timer fires.
        QTimer::singleShot(0, this, [=, this] {
            QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << response << results;
            m_bus.send(signal);
        });
        return QDBusObjectPath(request);
    }

    QDBusConnection m_bus;
};

class TestHotKeys : public QObject
{
    Q_OBJECT
    // Outlives every registration made with it: the registry is emptied in cleanup().
    ScriptedBackend backend;

private slots:
    // Clears refuse and both recorded lists so no test sees another's registrations.
    void init() { backend = ScriptedBackend(); }
    void cleanup() { GlobalHotKey::releaseAll(); }

    void idsAreNeverReused()
    {
        const quint32 first = GlobalHotKey::nextId();
        GlobalHotKey *a = GlobalHotKey::create(GlobalHotKey::keyT, 768, [] {}, backend);
        backend.refuse = true;
        QCOMPARE(GlobalHotKey::create(GlobalHotKey::keyT, 768, [] {}, backend), nullptr);
        backend.refuse = false;
        GlobalHotKey *c = GlobalHotKey::create(GlobalHotKey::keyT, 768, [] {}, backend);
        QVERIFY(a && c);
        QCOMPARE(a->id(), first);
        QCOMPARE(c->id(), first + 2); // the refused registration used up first + 1
        QCOMPARE(backend.registered, (QList<quint32>{first, first + 2}));
        // Only the two granted keys are unregistered; the refused one was never registered.
        GlobalHotKey::releaseAll();
        QCOMPARE(backend.unregistered.size(), 2);
    }

    // Dispatch must defer the callback to the event loop and must reach only the hot key whose id
    // matches.
    void pressesReachTheirOwnCallbackLater()
    {
        int firstCalls = 0, secondCalls = 0;
        GlobalHotKey *first = GlobalHotKey::create(GlobalHotKey::keyT, 768, [&] { ++firstCalls; }, backend);
        GlobalHotKey::create(GlobalHotKey::keyT, 768, [&] { ++secondCalls; }, backend);
        GlobalHotKey::dispatch(GlobalHotKey::signature, first->id());
        QCOMPARE(firstCalls, 0); // never inside the backend's own event handling
        QVERIFY(QTest::qWaitFor([&] { return firstCalls == 1; }));
        QCOMPARE(secondCalls, 0);
        GlobalHotKey::dispatch(0, 999999); // unknown ids are swallowed
        // The short wait gives any stray callback from the unknown id time to run.
        QTest::qWait(10);
        QCOMPARE(firstCalls + secondCalls, 1);
    }

    // Panel 420x748 on a 1280x800 screen: centred under the icon, the anchor centre 612 minus half
    // the width gives x 402. The y is the anchor bottom 24 plus a 6 px gap, 30. Near an edge, x
    // clamps to an 8 px margin, 1280-420-8 = 852. A bottom anchor opens upward to 776-6-748 = 22.
    // Without an anchor the panel is centred, (1280-420)/2 = 430, at y 12.
    void placement_data()
    {
        QTest::addColumn<QRect>("anchor"); // null: none
        QTest::addColumn<QPoint>("topLeft");
        const QRect screen(0, 0, 1280, 800);
        QTest::newRow("under the icon, centred") << QRect(600, 0, 24, 24) << QPoint(402, 30);
        QTest::newRow("near the right edge") << QRect(1256, 0, 24, 24) << QPoint(1280 - 420 - 8, 30);
        QTest::newRow("near the left edge") << QRect(2, 0, 24, 24) << QPoint(8, 30);
        QTest::newRow("bottom tray opens upwards") << QRect(1256, 776, 24, 24) << QPoint(852, 776 - 6 - 748);
        QTest::newRow("no anchor") << QRect() << QPoint(430, 12);
    }

    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, topLeft);
        // A null QRect in the table stands for no anchor and is passed as nullopt.
        const auto at = PanelPlacement::topLeft({420, 748}, anchor.isNull() ? std::nullopt : std::optional(anchor),
                                                QRect(0, 0, 1280, 800));
        QCOMPARE(at, topLeft);
    }

    void portalBindsAndDelivers()
    {
        QProcess daemon;
        // --print-address=1 writes the bus address on stdout, read below as the first line.
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(5000))
            QSKIP("dbus-daemon is not installed");
        QVERIFY(daemon.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();

        // The portal and the app use separately named connections to the same private bus, so the
        // portal sees a distinct sender.
        QDBusConnection portalBus = QDBusConnection::connectToBus(address, "portal");
        QVERIFY(portalBus.isConnected());
        // The metatypes must be registered before export because BindShortcuts takes a list of
        // PortalShortcut.
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        FakePortal portal(portalBus);
        QVERIFY(portalBus.registerObject(PortalHotKeyBackend::path, &portal,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        QVERIFY(portalBus.registerService(PortalHotKeyBackend::service));

        QDBusConnection appBus = QDBusConnection::connectToBus(address, "app");
        auto backend = PortalHotKeyBackend::create(appBus);
        QVERIFY(backend);
        QSignalSpy bound(backend.get(), &PortalHotKeyBackend::bound);
        int presses = 0;
        GlobalHotKey *hotKey = GlobalHotKey::create(GlobalHotKey::keyT, 768, [&] { ++presses; }, *backend);
        QVERIFY(hotKey);
        QVERIFY(bound.wait());
        QCOMPARE(bound.first().first().toBool(), true);
        QCOMPARE(portal.bound.size(), 1);
        QCOMPARE(portal.bound.first().id, QStringLiteral("toggle-panel"));
        QCOMPARE(portal.bound.first().properties.value("preferred_trigger").toString(), QStringLiteral("LOGO+SHIFT+t"));

        // The unknown shortcut id must be ignored; the 50 ms wait confirms no second press
        // follows.
        portal.activate("something-else");
        portal.activate("toggle-panel");
        QVERIFY(QTest::qWaitFor([&] { return presses == 1; }));
        QTest::qWait(50);
        QCOMPARE(presses, 1);

        // Hot keys are released before the backend is destroyed, then both connections close
        // before the daemon stops.
        GlobalHotKey::releaseAll();
        backend.reset();
        QDBusConnection::disconnectFromBus("app");
        QDBusConnection::disconnectFromBus("portal");
        daemon.terminate();
        daemon.waitForFinished();
    }

    void noPortalNoBackend()
    {
        QProcess daemon;
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(5000))
            QSKIP("dbus-daemon is not installed");
        QVERIFY(daemon.waitForReadyRead(5000));
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(daemon.readLine()).trimmed(), "empty");
        // With nothing registered under the portal service name, create returns null instead of a
        // backend.
        QVERIFY(!PortalHotKeyBackend::create(bus));
        QDBusConnection::disconnectFromBus("empty");
        daemon.terminate();
        daemon.waitForFinished();
    }
};

CORVEL_TEST_GUI_MAIN(TestHotKeys)
#include "tst_hotkeys.moc"
