#pragma once

#include "AppState.h"

#include <QMenu>
#include <QObject>
#include <QQuickView>
#include <QSystemTrayIcon>
#include <memory>

namespace corvel {

class GlobalHotKey;
class HotKeyBackend;
class PairingServer;
class QuickRecallPanel;

// Owns the long-lived objects and wires them together at launch.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // Panel, tray icon, hot key, pairing server, then the first fetch (not awaited).
    void launch();
    // Stops the pairing server; everything else is already stored.
    void terminate();

    void togglePanel(std::optional<QPoint> clickPoint = std::nullopt);
    void openMainWindow();
    AppState &appState() { return m_state; }
    QuickRecallPanel *panel() const { return m_panel.get(); }

private:
    void createTray();
    void registerHotKey();

    AppState m_state;
    std::unique_ptr<QuickRecallPanel> m_panel;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QMenu m_trayMenu;
    std::unique_ptr<HotKeyBackend> m_hotKeyBackend;
    GlobalHotKey *m_hotKey = nullptr;
    std::unique_ptr<PairingServer> m_pairingServer;
    std::unique_ptr<QQuickView> m_mainWindow;
};

} // namespace corvel
