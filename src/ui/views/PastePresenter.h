#pragma once

#include "AppState.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace corvel {

// The "Add a conversation" sheet: the pasted text, the add button's state and the outcome.
class PastePresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvel::AppState *appState READ appState WRITE setAppState NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    explicit PastePresenter(QObject *parent = nullptr);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);
    QString text() const { return m_text; }
    void setText(const QString &text);
    bool canAdd() const;
    QString addLabel() const;
    QString statusText() const;
    QString errorText() const;

    Q_INVOKABLE void add();
    // The sheet went away, for whatever reason.
    Q_INVOKABLE void closed();

signals:
    void changed();

private:
    QCoro::Task<> submit(QString text);

    QPointer<AppState> m_state;
    QString m_text;
};

} // namespace corvel
