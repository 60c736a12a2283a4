/*
 * Declares the QML type for the e-mail code form. Every property shares the one changed signal, so
 * any edit, or any change in AppState's busy or error state, makes QML re-read all of them. The
 * flow runs email, send, codeStep true, code, verify and then done; back returns to the address
 * step.
 */
#pragma once

#include "AppState.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace corvel {

// The two-step e-mail form: address and "Send code", then the six-digit code and "Verify".
// `purpose` picks the operations: "signIn" (first run) or "claim" (settings).
class EmailCodeFormModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvel::AppState *appState READ appState WRITE setAppState NOTIFY changed)
    Q_PROPERTY(QString purpose READ purpose WRITE setPurpose NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(bool codeStep READ codeStep NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool canVerify READ canVerify NOTIFY changed)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)
    Q_PROPERTY(QString verifyLabel READ verifyLabel NOTIFY changed)
    Q_PROPERTY(QString sentCaption READ sentCaption NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    explicit EmailCodeFormModel(QObject *parent = nullptr);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);
    QString purpose() const { return m_purpose; }
    void setPurpose(const QString &purpose);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool codeStep() const { return m_codeStep; }
    bool canSend() const;
    bool canVerify() const;
    QString sendLabel() const;
    QString verifyLabel() const;
    // Built from the address as typed, not trimmed the way send uses it.
    QString sentCaption() const { return QStringLiteral("Code sent to ") + m_email; }
    QString errorText() const;

    // Only Unicode digits, at most six.
    static QString filterCode(const QString &text);

    Q_INVOKABLE void send();
    Q_INVOKABLE void verify();
    Q_INVOKABLE void back();

signals:
    void changed();
    // Emitted only after a successful verify, once the fields are cleared.
    void done();

private:
    QCoro::Task<> sendAndAdvance(QString email);
    QCoro::Task<> verifyAndReset(QString email, QString code);

    // Cleared automatically if the AppState is destroyed, so the getters and actions then see null
    // and do nothing.
    QPointer<AppState> m_state;
    // Any value other than "claim" uses the sign-in operations.
    QString m_purpose = QStringLiteral("signIn");
    QString m_email;
    QString m_code;
    bool m_codeStep = false;
};

} // namespace corvel
