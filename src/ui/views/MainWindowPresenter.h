/*
 * Declares the QML-registered presenter behind the main window. Every property except the constant
 * tabs list notifies through the single changed signal, so any change refreshes all bindings.
 * m_state is a QPointer, so it reads as null once the AppState is destroyed, and each method
 * checks it before use.
 */
#pragma once

#include "AppState.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace corvel {

// The main window's columns: the sidebar tab, the ideas (or search results) and the open loops.
class MainWindowPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvel::AppState *appState READ appState WRITE setAppState NOTIFY changed)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QVariantList ideaRows READ ideaRows NOTIFY changed)
    Q_PROPERTY(QVariantList loopRows READ loopRows NOTIFY changed)
    Q_PROPERTY(QString selectedIdeaId READ selectedIdeaId NOTIFY changed)

public:
    explicit MainWindowPresenter(QObject *parent = nullptr);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);
    int tab() const { return m_tab; }
    void setTab(int tab);
    QVariantList tabs() const;
    QString query() const { return m_query; }
    // Every change goes to AppState.searchQuery and starts a search.
    void setQuery(const QString &query);
    QVariantList ideaRows() const;
    QVariantList loopRows() const;
    QString selectedIdeaId() const;

    Q_INVOKABLE void openIdea(const QString &ideaId);
    Q_INVOKABLE void appeared();

signals:
    void changed();

private:
    QPointer<AppState> m_state;
    // Index into tabs(); setTab keeps it within 0..2.
    int m_tab = 0;
    QString m_query;
};

} // namespace corvel
