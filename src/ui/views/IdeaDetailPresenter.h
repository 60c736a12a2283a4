/*
 * Declares the QML presenter for the idea detail. Most properties notify through changed, which
 * setAppState forwards from AppState. appState has its own signal, editingTitle and titleDraft
 * share editingChanged, and stateChoices and toolItems are read once as CONSTANT.
 */
#pragma once

#include "AppState.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace corvel {

// Everything the idea detail shows, derived from AppState.selectedTrace and the continue fields,
// plus the in-place rename. The view only lays it out.
class IdeaDetailPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvel::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(bool hasTrace READ hasTrace NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString sourceLine READ sourceLine NOTIFY changed)
    Q_PROPERTY(QString ageLine READ ageLine NOTIFY changed)
    Q_PROPERTY(QString stepCountText READ stepCountText NOTIFY changed)
    Q_PROPERTY(QVariantList evolution READ evolution NOTIFY changed)
    Q_PROPERTY(QVariantList loops READ loops NOTIFY changed)
    Q_PROPERTY(QString pinMenuText READ pinMenuText NOTIFY changed)
    Q_PROPERTY(QStringList stateChoices READ stateChoices CONSTANT)
    Q_PROPERTY(int stateIndex READ stateIndex NOTIFY changed)
    Q_PROPERTY(QVariantList toolItems READ toolItems CONSTANT)
    Q_PROPERTY(bool calloutVisible READ calloutVisible NOTIFY changed)
    Q_PROPERTY(QString resultText READ resultText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool editingTitle READ editingTitle NOTIFY editingChanged)
    Q_PROPERTY(QString titleDraft READ titleDraft WRITE setTitleDraft NOTIFY editingChanged)

public:
    // The longest source text, in UTF-16 units, that quote shows without cutting.
    static constexpr int quoteLimit = 120;

    explicit IdeaDetailPresenter(QObject *parent = nullptr);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);

    // True only with a bound AppState that has a selected trace; every getter that uses the trace
    // checks this before dereferencing it.
    bool hasTrace() const { return m_state && m_state->selectedTrace(); }
    QString title() const;
    QString sourceLine() const;
    QString ageLine() const;
    QString stepCountText() const;
    QVariantList evolution() const;
    QVariantList loops() const;
    QString pinMenuText() const;
    QStringList stateChoices() const;
    int stateIndex() const;
    QVariantList toolItems() const;
    bool calloutVisible() const;
    QString resultText() const;
    QString statusText() const;
    bool editingTitle() const { return m_editingTitle; }
    QString titleDraft() const { return m_titleDraft; }
    void setTitleDraft(const QString &draft);

    // Wraps the text in curly quotes, cut to quoteLimit with an ellipsis.
    static QString quote(const QString &sourceText);
    static QString capitalised(const QString &text);

    // Passes the preferred tool's raw value; copyContext passes an empty string instead.
    Q_INVOKABLE void continueWithPreferredTool();
    Q_INVOKABLE void copyContext();
    Q_INVOKABLE void continueWith(const QString &toolRawValue);
    Q_INVOKABLE void togglePin();
    Q_INVOKABLE void beginRename();
    Q_INVOKABLE void commitRename();
    Q_INVOKABLE void chooseState(int index);
    Q_INVOKABLE void deleteIdea();
    Q_INVOKABLE void setLoopResolved(const QString &loopId, bool resolved);

signals:
    void appStateChanged();
    void changed();
    void editingChanged();

private:
    QPointer<AppState> m_state;
    // Set by beginRename and cleared by commitRename; nothing else ends editing.
    bool m_editingTitle = false;
    // Holds the edited text while renaming; commitRename sends this, not the title.
    QString m_titleDraft;
};

} // namespace corvel
