/*
 * Backs the paste sheet. It holds the pasted text locally and reads paste progress, status and
 * error from AppState, all notified through one changed signal. add() hands the text to a
 * coroutine that clears it only when AppState accepts the paste.
 */
#include "PastePresenter.h"
#include "AppStateBinding.h"

namespace corvel {

PastePresenter::PastePresenter(QObject *parent) : QObject(parent) {}

void PastePresenter::setAppState(AppState *state)
{
    if (bindAppState(m_state, state, this,
                     {&AppState::isPastingChanged, &AppState::pasteStatusChanged,
                      &AppState::errorMessageChanged},
                     &PastePresenter::changed))
        emit changed();
}

void PastePresenter::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit changed();
}

bool PastePresenter::canAdd() const
{
    // Whitespace-only text cannot be added, and nothing can be added while a paste is in progress.
    return m_state && !m_state->isPasting() && !m_text.trimmed().isEmpty();
}

QString PastePresenter::addLabel() const
{
    return m_state && m_state->isPasting() ? QStringLiteral("Adding\u2026") : QStringLiteral("Add to Corvel");
}

QString PastePresenter::statusText() const
{
    return m_state ? m_state->pasteStatus().value_or(QString()) : QString();
}

QString PastePresenter::errorText() const
{
    return m_state ? m_state->errorMessage().value_or(QString()) : QString();
}

void PastePresenter::add()
{
    if (m_state)
        submit(m_text);
}

QCoro::Task<> PastePresenter::submit(QString text)
{
    // The presenter may be destroyed while submitPaste is pending, so the QPointer is checked
    // after resuming, before touching m_text.
    const QPointer<PastePresenter> self(this);
    const bool accepted = co_await m_state->submitPaste(text);
    if (self && accepted)
        setText(QString());
}

void PastePresenter::closed()
{
    // Clearing the status means a reopened sheet no longer shows the previous outcome.
    if (m_state)
        m_state->setPasteStatus(std::nullopt);
}

} // namespace corvel
