/*
 * Decides what the panel card shows, based on the credential watcher's paired flag and the bound
 * AppState. It routes the card's keys and buttons to AppState or to the app-wide AppSignals. All
 * properties share one changed signal, raised by the watcher, by the listed AppState signals and
 * whenever the card appears. Until the app is paired, the content is the first-run screen, the
 * error line is hidden and the status reads "Not paired".
 */
#include "RootPresenter.h"

#include "AppSignals.h"
#include "ThemeText.h"
#include "AppStateBinding.h"

namespace corvel {

RootPresenter::RootPresenter(QObject *parent) : QObject(parent)
{
    // A pairing change alters content, error and status at once, so it raises the shared signal.
    connect(&m_watch, &CredentialWatch::pairedChanged, this, &RootPresenter::changed);
}

void RootPresenter::setAppState(AppState *state)
{
    if (!bindAppState(m_state, state, this,
                      {&AppState::selectedIdeaIdChanged, &AppState::errorMessageChanged,
                       &AppState::lastExtensionHandshakeChanged, &AppState::thinkingStateChanged,
                       &AppState::userIdChanged, &AppState::isLoadingChanged},
                      &RootPresenter::changed))
        return;
    // Account changes write the file; look at it again rather than wait for the watcher.
    if (m_state)
        connect(m_state, &AppState::userIdChanged, &m_watch, &CredentialWatch::recheck);
    emit appStateChanged();
    emit changed();
}

QString RootPresenter::content() const
{
    if (!paired())
        return QStringLiteral("firstRun");
    return ideaOpen() ? QStringLiteral("detail") : QStringLiteral("list");
}

QString RootPresenter::headerTitle() const
{
    return ideaOpen() ? QStringLiteral("Recent") : QStringLiteral("Corvel");
}

QString RootPresenter::errorText() const
{
    return paired() && m_state ? m_state->errorMessage().value_or(QString()) : QString();
}

QString RootPresenter::statusText() const
{
    if (!paired())
        return QStringLiteral("Not paired");
    const auto handshake = m_state ? m_state->lastExtensionHandshake() : std::nullopt;
    if (!handshake)
        return QStringLiteral("Connected");
    // Whole seconds since the last handshake. For example, a handshake 120 seconds ago gives 120 <
    // 300 and "Capturing", while one 600 seconds ago gives "Updated just now".
    const qint64 seconds = (Clock::nowMSecs() - handshake->toMSecsSinceEpoch()) / 1000;
    return seconds < capturingSeconds ? QStringLiteral("Capturing") : QStringLiteral("Updated just now");
}

QString RootPresenter::ideaCountText() const
{
    if (!m_state || !m_state->thinkingState())
        return {};
    const qsizetype n = m_state->thinkingState()->currentIdeas.size();
    // One idea gives "1 idea"; zero and every other count take the plural, as in "0 ideas".
    return QString::number(n) + (n == 1 ? QStringLiteral(" idea") : QStringLiteral(" ideas"));
}

void RootPresenter::escape()
{
    // Escape closes an open idea first and dismisses the panel only when none is open. ideaOpen
    // has already checked m_state.
    if (ideaOpen())
        m_state->closeIdea();
    else
        emit AppSignals::instance().dismissPanel();
}

void RootPresenter::back()
{
    if (m_state)
        m_state->closeIdea();
}

void RootPresenter::refresh()
{
    if (m_state)
        m_state->startRefresh();
}

void RootPresenter::openMainWindow()
{
    // The main window is requested before the panel is dismissed.
    emit AppSignals::instance().openMainWindow();
    emit AppSignals::instance().dismissPanel();
}

void RootPresenter::appeared()
{
    // Pairing may have changed while the card was hidden, so it is read again each time the card
    // appears.
    m_watch.recheck();
    refresh();
    emit changed(); // the status text is computed when drawn
}

} // namespace corvel
