/*
 * Backs the settings sheet by reading the bound AppState and the CredentialStore for display, and
 * by forwarding copy, save and unpair actions. Most shown properties share one changed signal. It
 * fires on binding, on a user-id change and whenever the CredentialWatch reports a pairing change.
 * The URL draft is edited locally and only reaches AppState and CredentialStore through save().
 */
#include "SettingsPresenter.h"

#include "CredentialStore.h"
#include "PlatformWords.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include "AppStateBinding.h"

namespace corvel {

SettingsPresenter::SettingsPresenter(QObject *parent) : QObject(parent)
{
    // Forwarding the watch's pairedChanged to changed refreshes every property that notifies on
    // changed, not only paired.
    connect(&m_watch, &CredentialWatch::pairedChanged, this, &SettingsPresenter::changed);
}

void SettingsPresenter::setAppState(AppState *state)
{
    // When bindAppState returns false, nothing below runs and no signal is emitted.
    if (!bindAppState(m_state, state, this, {&AppState::accountChanged}, &SettingsPresenter::changed))
        return;
    if (m_state) {
        connect(m_state, &AppState::userIdChanged, this, [this] {
            m_watch.recheck();
            emit changed();
        });
        // Rebinding replaces any unsaved draft with the new state's base URL; unbinding to null
        // keeps the draft.
        m_urlDraft = m_state->apiBaseUrl();
    }
    emit appStateChanged();
    emit urlDraftChanged();
    emit changed();
}

QString SettingsPresenter::accountEmail() const
{
    if (!m_state || !m_state->account())
        return {};
    return m_state->account()->email.value_or(QString());
}

QString SettingsPresenter::pairingDisplay() const
{
    const auto credential = CredentialStore::load();
    if (!credential)
        return {};
    // Only the user id is shown, followed by eight bullet characters, e.g. "user-7:••••••••"; the
    // token never appears.
    return credential->userId + u':' + QString(8, u'\u2022');
}

QString SettingsPresenter::accountLine() const
{
    if (!m_state || !m_state->userId())
        return {};
    return QStringLiteral("Account: ") + *m_state->userId();
}

void SettingsPresenter::setUrlDraft(const QString &draft)
{
    if (draft == m_urlDraft)
        return;
    m_urlDraft = draft;
    emit urlDraftChanged();
}

QString SettingsPresenter::unpairLabel() const
{
    return QStringLiteral("Unpair ") + PlatformWords::thisComputer();
}

void SettingsPresenter::copyPairingString()
{
    const auto credential = CredentialStore::load();
    if (!credential)
        return;
    QGuiApplication::clipboard()->setText(credential->userId + u':' + credential->token);
    m_copied = true;
    emit copiedChanged();
    // Each copy schedules its own reset; the first one to run clears the flag.
    QTimer::singleShot(m_copiedResetMs, this, [this] {
        if (!m_copied)
            return;
        m_copied = false;
        emit copiedChanged();
    });
}

void SettingsPresenter::save()
{
    if (!m_state || m_urlDraft == m_state->apiBaseUrl())
        return;
    // The in-memory state is updated first, then the stored value.
    m_state->setApiBaseUrl(m_urlDraft);
    CredentialStore::setApiBaseUrl(m_urlDraft);
}

void SettingsPresenter::unpair()
{
    if (m_state)
        m_state->unpair();
    // Rechecking makes the watch report the new pairing state, which reaches QML through changed.
    m_watch.recheck();
}

} // namespace corvel
