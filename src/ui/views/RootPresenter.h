#pragma once

#include "AppState.h"
#include "CredentialWatch.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace corvel {

// The panel card's decisions: which content shows, the header, the error line and the footer.
class RootPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvel::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(bool paired READ paired NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)         // "firstRun", "detail", "list"
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    Q_PROPERTY(bool ideaOpen READ ideaOpen NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)     // "" hides the line
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString ideaCountText READ ideaCountText NOTIFY changed) // "" hides the count

public:
    static constexpr int capturingSeconds = 300;

    explicit RootPresenter(QObject *parent = nullptr);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);

    bool paired() const { return m_watch.paired(); }
    QString content() const;
    QString headerTitle() const;
    bool ideaOpen() const { return m_state && m_state->selectedIdeaId(); }
    QString errorText() const;
    QString statusText() const;
    QString ideaCountText() const;

    Q_INVOKABLE void escape();
    Q_INVOKABLE void back();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openMainWindow();
    // The card came into view: fetch the state again.
    Q_INVOKABLE void appeared();

signals:
    void appStateChanged();
    void changed();

private:
    QPointer<AppState> m_state;
    CredentialWatch m_watch;
};

} // namespace corvel
