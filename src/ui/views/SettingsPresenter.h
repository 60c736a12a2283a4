#pragma once

#include "AppState.h"
#include "CredentialWatch.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace corvel {

// The settings sheet: account, the pairing string (never drawn with its token), the base URL.
class SettingsPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvel::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(bool paired READ paired NOTIFY changed)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY changed) // "" when none is bound
    Q_PROPERTY(QString pairingDisplay READ pairingDisplay NOTIFY changed)
    Q_PROPERTY(QString accountLine READ accountLine NOTIFY changed)   // "" without a user id
    Q_PROPERTY(QString urlDraft READ urlDraft WRITE setUrlDraft NOTIFY urlDraftChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY copiedChanged)
    Q_PROPERTY(QString unpairLabel READ unpairLabel CONSTANT)
    Q_PROPERTY(int copiedResetMs READ copiedResetMs WRITE setCopiedResetMs)

public:
    explicit SettingsPresenter(QObject *parent = nullptr);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);

    bool paired() const { return m_watch.paired(); }
    QString accountEmail() const;
    QString pairingDisplay() const;
    QString accountLine() const;
    QString urlDraft() const { return m_urlDraft; }
    void setUrlDraft(const QString &draft);
    bool copied() const { return m_copied; }
    QString copyLabel() const { return m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy"); }
    QString unpairLabel() const;
    int copiedResetMs() const { return m_copiedResetMs; }
    void setCopiedResetMs(int ms) { m_copiedResetMs = ms; }

    // User id, colon, token on the clipboard; "Copied" for a moment.
    Q_INVOKABLE void copyPairingString();
    // "Done": keeps a changed URL for this run and stores it (trimmed, or the override removed).
    Q_INVOKABLE void save();
    Q_INVOKABLE void unpair();

signals:
    void appStateChanged();
    void changed();
    void urlDraftChanged();
    void copiedChanged();

private:
    QPointer<AppState> m_state;
    CredentialWatch m_watch;
    QString m_urlDraft;
    bool m_copied = false;
    int m_copiedResetMs = 1500;
};

} // namespace corvel
