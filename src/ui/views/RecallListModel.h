#pragma once

#include "AppState.h"
#include "ListLogic.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace corvel {

// The quick-recall list for QML: the rows of all groups in display order, each with its group as
// the section key (so the two "Earlier" groups stay apart). Rebuilt from AppState on every change;
// the selection is AppState.listSelection.
class RecallListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvel::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QStringList tabLabels READ tabLabels CONSTANT)
    Q_PROPERTY(bool searching READ searching NOTIFY rebuilt)
    Q_PROPERTY(bool empty READ empty NOTIFY rebuilt)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool emptyForLoops READ emptyForLoops NOTIFY rebuilt)
    Q_PROPERTY(bool showOnboarding READ showOnboarding NOTIFY rebuilt)
    Q_PROPERTY(QStringList onboardingSteps READ onboardingSteps CONSTANT)

public:
    enum Role {
        RowIdRole = Qt::UserRole + 1,
        TitleRole,
        SnippetRole,
        MetaRole,
        IsLoopRole,
        IdeaIdRole,
        SectionRole,
        SelectedRole,
        PinMenuTextRole, // "" for loop rows: they have no context menu
    };

    explicit RecallListModel(QObject *parent = nullptr);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);
    int tab() const { return int(m_tab); }
    void setTab(int tab);
    QStringList tabLabels() const;
    bool searching() const { return m_searching; }
    bool empty() const { return m_rows.isEmpty(); }
    int selectedIndex() const;
    bool emptyForLoops() const { return m_tab == ListLogic::Tab::loops; }
    bool showOnboarding() const;
    QStringList onboardingSteps() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ListLogic::Group> &groups() const { return m_groups; }

    Q_INVOKABLE QString sectionLabel(const QString &groupId) const;
    // Sets AppState.searchQuery and starts a search for it.
    Q_INVOKABLE void setSearchQuery(const QString &text);
    // Down in the search field: true when the first row got selected (focus moves to the list).
    Q_INVOKABLE bool selectFirstFromSearch();
    Q_INVOKABLE void moveSelection(int step);
    Q_INVOKABLE void openSelected();
    Q_INVOKABLE void clickRow(const QString &rowId);
    Q_INVOKABLE void togglePin(const QString &ideaId);
    Q_INVOKABLE void dismissOnboarding();

    // Rebuilds the groups now (the model also does so on every AppState change).
    void rebuild();

signals:
    void appStateChanged();
    void tabChanged();
    void rebuilt();
    void selectionChanged();

private:
    struct FlatRow
    {
        ListLogic::Row row;
        QString section;
    };

    void open(const std::optional<QString> &rowId);
    void selectionMoved();

    QPointer<AppState> m_state;
    // The thinking state's open loops and per-idea details, as of the last rebuild (every change
    // of the state rebuilds), so opening a loop row looks it up without recomputing them.
    ListLogic::Context m_context{std::nullopt};
    ListLogic::Tab m_tab = ListLogic::Tab::recent;
    bool m_searching = false;
    QList<ListLogic::Group> m_groups;
    QList<FlatRow> m_rows;
    QStringList m_flatIDs;
    QHash<QString, QString> m_sectionLabels;
    int m_lastSelectedIndex = -1;
};

} // namespace corvel
