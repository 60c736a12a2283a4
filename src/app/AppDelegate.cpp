/*
 * Starts the app's long-lived parts in launch: the quick-recall panel, an optional tray icon that
 * anchors it, a global hot key, the pairing server and the first state fetch. The panel is created
 * first because the tray and hot key callbacks toggle it. The tray menu and the openMainWindow
 * signal both reach openMainWindow, which builds the QML main window on first use and reuses it
 * afterwards. terminate, which the destructor also runs, stops the pairing server and releases
 * every registered hot key.
 */
#include "AppDelegate.h"

#include "AppSignals.h"
#include "BrandMark.h"
#include "Diagnostics.h"
#include "GlobalHotKey.h"
#include "PairingServer.h"
#include "PortalHotKeyBackend.h"
#include "QuickRecallPanel.h"
#include "X11HotKeyBackend.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>

namespace corvel {

AppDelegate::AppDelegate(QObject *parent) : QObject(parent) {}

AppDelegate::~AppDelegate() { terminate(); }

void AppDelegate::launch()
{
    // The panel gets the address of m_state, a member that lives exactly as long as this delegate.
    m_panel = std::make_unique<QuickRecallPanel>(&m_state);
    createTray();
    if (m_tray)
        m_panel->setAnchor([this]() -> std::optional<QRect> {
            const QRect geometry = m_tray ? m_tray->geometry() : QRect();
            return geometry.isValid() && !geometry.isEmpty() ? std::optional(geometry) : std::nullopt;
        });
    registerHotKey();

    AppState *state = &m_state;
    // The handshake callback captures the state pointer rather than this.
    m_pairingServer = std::make_unique<PairingServer>([] { return AppState::pairingPayload(); },
                                                      [state] { state->noteExtensionHandshake(); });
    m_pairingServer->start();

    connect(&AppSignals::instance(), &AppSignals::openMainWindow, this, &AppDelegate::openMainWindow);

    // Without a tray and a hot key nothing could reach the panel: show it once.
    if (!m_tray && !m_hotKey)
        m_panel->toggle();

    m_state.bootstrap(); // runs on its own; launch does not wait for the first fetch
    // Queued, so content loading starts from the event loop after launch has returned.
    QMetaObject::invokeMethod(m_panel.get(), &QuickRecallPanel::loadContent, Qt::QueuedConnection);
}

void AppDelegate::terminate()
{
    if (m_pairingServer)
        m_pairingServer->stop();
    GlobalHotKey::releaseAll();
    // The registry owned the hot key, so after releaseAll the raw pointer would dangle and is
    // cleared.
    m_hotKey = nullptr;
}

void AppDelegate::createTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = std::make_unique<QSystemTrayIcon>(BrandMark::menuBarImage());
    m_tray->setToolTip(QStringLiteral("Corvel"));
    m_trayMenu.addAction(QStringLiteral("Open in Window"), this, &AppDelegate::openMainWindow);
    m_trayMenu.addSeparator();
    m_trayMenu.addAction(QStringLiteral("Quit"), qApp, &QCoreApplication::quit);
    m_tray->setContextMenu(&m_trayMenu);
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain activation (Trigger) toggles the panel, placed at the cursor position.
        // Other activation reasons are ignored here.
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel(QCursor::pos());
    });
    m_tray->show();
}

void AppDelegate::registerHotKey()
{
    // X11 grabs the key itself; elsewhere (Wayland) the desktop's portal may bind it for us.
    m_hotKeyBackend = X11HotKeyBackend::create();
    // Falls back to the portal backend when no X11 backend can be created.
    if (!m_hotKeyBackend)
        m_hotKeyBackend = PortalHotKeyBackend::create();
    if (m_hotKeyBackend)
        m_hotKey = GlobalHotKey::create(
            GlobalHotKey::keyT, GlobalHotKey::commandModifier | GlobalHotKey::shiftModifier,
            [this] { togglePanel(); }, *m_hotKeyBackend);
    // Covers both cases: no backend at all, or a backend that refused the key.
    if (!m_hotKey)
        Diagnostics::write(QStringLiteral(
            "Failed to register the global hotkey (Super+Shift+T) -- it may be in use by another "
            "app. Bind `corvel --toggle` to a keyboard shortcut instead."));
}

void AppDelegate::togglePanel(std::optional<QPoint> clickPoint)
{
    if (m_panel)
        m_panel->toggle(clickPoint);
}

void AppDelegate::openMainWindow()
{
    if (!m_mainWindow) {
        m_mainWindow = std::make_unique<QQuickView>();
        m_mainWindow->setTitle(QStringLiteral("Corvel"));
        m_mainWindow->engine()->addImportPath(QStringLiteral("qrc:/"));
        m_mainWindow->setInitialProperties({{"appState", QVariant::fromValue(&m_state)}});
        m_mainWindow->setResizeMode(QQuickView::SizeRootObjectToView);
        m_mainWindow->setMinimumSize({900, 560});
        m_mainWindow->resize(1100, 680);
        m_mainWindow->setSource(QUrl(QStringLiteral("qrc:/Corvel/views/MainWindowView.qml")));
    } else if (!m_mainWindow->isVisible()) {
        // When a hidden window is reopened, the root object's appeared method runs synchronously
        // before the window is shown.
        if (auto *root = m_mainWindow->rootObject())
            QMetaObject::invokeMethod(root, "appeared", Qt::DirectConnection);
    }
    // Raised and activated on every call, so an already visible window also comes to the front.
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->requestActivate();
}

} // namespace corvel
