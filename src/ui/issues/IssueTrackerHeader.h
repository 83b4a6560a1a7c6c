#pragma once
// The issue window's header row: the folder menu, the issue count, the mode switch, the broken-relations
// button, the status chips, the search field, the board and rules buttons, new issue and reload.

#include <QWidget>

class IssueTrackerBody;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class FilterChip;

class IssueTrackerHeader : public QWidget {
    Q_OBJECT
public:
    IssueTrackerHeader(IssueTrackerBody& body, QWidget* parent = nullptr);

    // Follows the store and the window state.
    void refresh();

    QString folderLabel() const;
    QString folderHelp() const;
    QToolButton* folderMenuButton() const { return m_folder; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* listModeButton() const { return m_listMode; }
    QToolButton* graphModeButton() const { return m_graphMode; }
    QToolButton* problemsButton() const { return m_problems; }
    QList<FilterChip*> chips() const;
    QLineEdit* searchField() const { return m_search; }
    QLabel* matchCount() const { return m_matches; }
    QPushButton* boardButton() const { return m_board; }
    QPushButton* boardSyncButton() const { return m_boardSync; }
    QPushButton* rulesButton() const { return m_rules; }
    QToolButton* newIssueButton() const { return m_new; }
    QToolButton* reloadButton() const { return m_reload; }

    // The graph mode's search: lower-cased ids of matching issues and board rows; none for a blank search.
    std::optional<QSet<QString>> graphSearchMatches() const;
    QString searchCountHelp(const QSet<QString>& matches) const;

private:
    void rebuildFolderMenu();
    void rebuildChips();
    void showProblems();

    IssueTrackerBody& m_body;
    QToolButton* m_folder = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_modes = nullptr;
    QToolButton* m_listMode = nullptr;
    QToolButton* m_graphMode = nullptr;
    QToolButton* m_problems = nullptr;
    QWidget* m_chipStrip = nullptr;
    QScrollArea* m_chipScroll = nullptr;
    QHBoxLayout* m_chips = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_matches = nullptr;
    QPushButton* m_board = nullptr;
    QPushButton* m_boardSync = nullptr;
    QPushButton* m_rules = nullptr;
    QToolButton* m_new = nullptr;
    QToolButton* m_reload = nullptr;
};
