/*
 * Backs the two-step e-mail form. Setters store the input and emit changed, and the derived
 * getters read AppState's busy and error state. send and verify start coroutines that call
 * AppState and move the form to its next step only on success.
 */
#include "EmailCodeFormModel.h"

#include "CredentialStore.h"
#include "AppStateBinding.h"

namespace corvel {

EmailCodeFormModel::EmailCodeFormModel(QObject *parent) : QObject(parent) {}

void EmailCodeFormModel::setAppState(AppState *state)
{
    // Only a real rebinding announces itself; binding the same state again emits nothing.
    if (bindAppState(m_state, state, this, {&AppState::authBusyChanged, &AppState::authErrorChanged},
                     &EmailCodeFormModel::changed))
        emit changed();
}

void EmailCodeFormModel::setPurpose(const QString &purpose)
{
    m_purpose = purpose;
    emit changed();
}

void EmailCodeFormModel::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit changed();
}

// Keeps each character that QChar counts as a number and drops the rest, stopping once six are
// kept: "12 34-567" gives "123456".
QString EmailCodeFormModel::filterCode(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isNumber() && digits.size() < 6)
            digits += c;
    return digits;
}

void EmailCodeFormModel::setCode(const QString &code)
{
    const QString filtered = filterCode(code);
    // Notify even when the filtered text is unchanged, so the field drops what it just rejected.
    m_code = filtered;
    emit changed();
}

bool EmailCodeFormModel::canSend() const
{
    // The only check on the address is an "@" somewhere in the text.
    return m_state && !m_state->authBusy() && m_email.contains(u'@');
}

bool EmailCodeFormModel::canVerify() const
{
    return m_state && !m_state->authBusy() && m_code.size() == 6;
}

QString EmailCodeFormModel::sendLabel() const
{
    return m_state && m_state->authBusy() ? QStringLiteral("Sending\u2026") : QStringLiteral("Send code");
}

QString EmailCodeFormModel::verifyLabel() const
{
    return m_state && m_state->authBusy() ? QStringLiteral("Verifying\u2026") : QStringLiteral("Verify");
}

QString EmailCodeFormModel::errorText() const
{
    return m_state ? m_state->authError().value_or(QString()) : QString();
}

void EmailCodeFormModel::send()
{
    if (m_state)
        sendAndAdvance(CredentialStore::trimSpacesAndTabs(m_email));
}

void EmailCodeFormModel::verify()
{
    if (m_state)
        verifyAndReset(CredentialStore::trimSpacesAndTabs(m_email), m_code);
}

void EmailCodeFormModel::back()
{
    m_codeStep = false;
    m_code.clear();
    if (m_state)
        m_state->setAuthError(std::nullopt);
    emit changed();
}

QCoro::Task<> EmailCodeFormModel::sendAndAdvance(QString email)
{
    // The form can be destroyed while the await is pending; this guard stops the code after the
    // await from touching a dead object.
    const QPointer<EmailCodeFormModel> self(this);
    bool sent = false;
    if (m_purpose == u"claim")
        sent = co_await m_state->sendClaimCode(email);
    else
        sent = co_await m_state->sendSignInCode(email);
    if (!self || !sent)
        co_return;
    // A failed send leaves the form on the address step.
    m_codeStep = true;
    emit changed();
}

QCoro::Task<> EmailCodeFormModel::verifyAndReset(QString email, QString code)
{
    const QPointer<EmailCodeFormModel> self(this);
    bool verified = false;
    if (m_purpose == u"claim")
        verified = co_await m_state->claimEmail(email, code);
    else
        verified = co_await m_state->signIn(email, code);
    if (!self || !verified)
        co_return;
    // After a successful verify, the form clears back to an empty address step and then emits
    // done.
    m_codeStep = false;
    m_email.clear();
    m_code.clear();
    emit changed();
    emit done();
}

} // namespace corvel
