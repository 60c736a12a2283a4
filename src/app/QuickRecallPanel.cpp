/*
 * Owns the panel window and decides when it shows, hides and where it opens. The constructor fixes
 * the window's flags and size and hooks up two ways of hiding it: focus loss and the dismissPanel
 * signal. toggle builds the QML content on first use, then places and shows the window. dismiss
 * records the time of each hide so that toggle can drop a reopen that comes too soon.
 */
#include "QuickRecallPanel.h"

#include "AppSignals.h"
#include "AppState.h"
#include "PanelPlacement.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>

namespace corvel {

QuickRecallPanel::QuickRecallPanel(AppState *state, QObject *parent) : QObject(parent), m_state(state)
{
    m_view.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_view.setColor(Qt::transparent);
    m_view.setTitle(QStringLiteral("Corvel"));
    m_view.setResizeMode(QQuickView::SizeRootObjectToView);
    m_view.resize(width, height);
    // Equal minimum and maximum sizes keep the window at exactly width by height.
    m_view.setMinimumSize({width, height});
    m_view.setMaximumSize({width, height});

    // Losing focus to another window hides the panel; its sheets and menus live inside it.
    connect(&m_view, &QWindow::activeChanged, this, [this] {
        // Only a visible window that lost activation is dismissed; activation changes while hidden
        // do nothing.
        if (!m_view.isActive() && m_view.isVisible())
            dismiss();
    });
    connect(&AppSignals::instance(), &AppSignals::dismissPanel, this, &QuickRecallPanel::dismiss);
}

void QuickRecallPanel::loadContent()
{
    // A set source means the content is built already, so later calls return at once.
    if (m_view.source().isValid())
        return;
    m_view.engine()->addImportPath(QStringLiteral("qrc:/"));
    // Set before setSource so the root object has appState when it is created.
    m_view.setInitialProperties({{"appState", QVariant::fromValue(m_state)}});
    m_view.setSource(QUrl(QStringLiteral("qrc:/Corvel/views/RootView.qml")));
}

void QuickRecallPanel::toggle(std::optional<QPoint> clickPoint)
{
    if (m_view.isVisible()) {
        dismiss();
        return;
    }
    // Within 250 ms of a hide, such as one caused by focus moving to whatever sent this toggle, a
    // show request is dropped.
    if (m_lastDismissed.isValid() && m_lastDismissed.elapsed() < reopenGuardMs)
        return;
    loadContent();
    place(clickPoint);
    m_view.show();
    m_view.raise();
    m_view.requestActivate();
}

void QuickRecallPanel::dismiss()
{
    if (!m_view.isVisible() || m_isDismissing)
        return;
    // hide() can change activation and reenter through activeChanged; the flag makes that nested
    // call return.
    m_isDismissing = true;
    m_lastDismissed.start();
    m_view.hide();
    m_isDismissing = false;
}

void QuickRecallPanel::place(std::optional<QPoint> clickPoint)
{
    // The tray anchor wins, a click point becomes a 1 by 1 rectangle, and with neither the
    // placement gets no anchor.
    std::optional<QRect> anchor = m_anchor ? m_anchor() : std::nullopt;
    if (!anchor && clickPoint)
        anchor = QRect(*clickPoint, QSize(1, 1));
    // The screen under the anchor's centre, else the primary screen.
    QScreen *screen = anchor ? QGuiApplication::screenAt(anchor->center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return; // no screen information: keep the previous position
    m_view.setPosition(PanelPlacement::topLeft({width, height}, anchor, screen->availableGeometry()));
}

} // namespace corvel
