#pragma once
// The issue window's header row: the folder menu, the issue count, the mode switch, the broken-relations
// button, the status chips, the search field, the board and rules buttons, new issue and reload.

#include "ui/issues/IssueDetail.h"

#include <issues/IssueStatus.h>
#include <platform/FileReveal.h>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class IssueStore;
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
    // What the header shows and what its buttons ask for, answered by the window it heads.
    class Host {
    public:
        virtual ~Host() = default;
        virtual const IssueStore& store() const = 0;
        virtual IssueViewMode mode() const = 0;
        virtual const QString& search() const = 0;
        virtual const QSet<IssueStatus>& statusFilter() const = 0;
        virtual void setMode(IssueViewMode mode) = 0;
        virtual void setSearch(const QString& search) = 0;
        virtual void setStatusFilter(const QSet<IssueStatus>& filter) = 0;
        virtual void setDetail(const IssueDetail& detail) = 0;
        virtual void openBoardSync() = 0;
        virtual void openCreateSheet() = 0;
        virtual void reload() = 0;
        virtual void chooseFolder() = 0;
        virtual void clearFolder() = 0;
        virtual void reveal(const QString& path, FileReveal::Answer answered) = 0;
        // The widget whose window the header's shortcuts (Ctrl+N, Ctrl+R) serve.
        virtual QWidget& shortcutScope() = 0;
    };

    explicit IssueTrackerHeader(std::unique_ptr<Host> host, QWidget* parent = nullptr);
    ~IssueTrackerHeader() override;

    // Follows the store and the window state.
    void refresh();

    QString folderLabel() const;
    QString folderHelp() const;
    QToolButton* folderMenuButton() const { return m_folder; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* listModeButton() const { return m_listMode; }
    QToolButton* graphModeButton() const { return m_graphMode; }
    QToolButton* problemsButton() const { return m_problems; }
    // The broken-relations popover while it is open.
    QWidget* problemsPopover() const { return m_problemsPopover; }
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
    // The status chips stand in the header's row while they fit there whole; otherwise on a line of their
    // own below it.
    bool chipsOnOwnLine() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildFolderMenu();
    void rebuildChips();
    void showProblems();
    void placeChips();

    const std::unique_ptr<Host> m_host;
    QToolButton* m_folder = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_modes = nullptr;
    QToolButton* m_listMode = nullptr;
    QToolButton* m_graphMode = nullptr;
    QToolButton* m_problems = nullptr;
    QHBoxLayout* m_row = nullptr;
    QHBoxLayout* m_chipLine = nullptr;
    int m_chipSlot = 0;
    QWidget* m_chipStrip = nullptr;
    QWidget* m_chipDivider = nullptr;
    QScrollArea* m_chipScroll = nullptr;
    QHBoxLayout* m_chips = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_matches = nullptr;
    QPushButton* m_board = nullptr;
    QPushButton* m_boardSync = nullptr;
    QPushButton* m_rules = nullptr;
    QToolButton* m_new = nullptr;
    QToolButton* m_reload = nullptr;
    QPointer<QWidget> m_problemsPopover;
};
