#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QQuickView>
#include <functional>
#include <optional>

namespace corvel {

class AppState;

// The floating quick-recall panel: one frameless, translucent, stay-on-top window of 420 x 748
// hosting the root view, created once and only shown and hidden afterwards.
class QuickRecallPanel : public QObject
{
    Q_OBJECT
public:
    static constexpr int width = 420;
    static constexpr int height = 748;
    static constexpr int reopenGuardMs = 250;

    explicit QuickRecallPanel(AppState *state, QObject *parent = nullptr);

    // Gives the tray icon's geometry when the tray reports a valid one.
    void setAnchor(std::function<std::optional<QRect>()> anchor) { m_anchor = std::move(anchor); }

    // Builds the root view inside the window. Launch does this after the tray icon is up so the
    // icon appears sooner; a showing before that builds it first.
    void loadContent();

    // Shows when hidden, hides when shown; a show within 0.25 s of a hide does nothing.
    // `clickPoint`: where the pointer was, used when there is no valid anchor.
    void toggle(std::optional<QPoint> clickPoint = std::nullopt);
    void dismiss();
    bool isVisible() const { return m_view.isVisible(); }
    QQuickView &window() { return m_view; }

private:
    void place(std::optional<QPoint> clickPoint);

    QQuickView m_view;
    AppState *m_state;
    std::function<std::optional<QRect>()> m_anchor;
    QElapsedTimer m_lastDismissed;
    bool m_isDismissing = false;
};

} // namespace corvel
