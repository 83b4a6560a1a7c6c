#pragma once
// The rows of the issue list: for each milestone group left after the status filter and the search, its
// header, then (unless the group is collapsed) its issue rows and its file-less board rows.

#include <issues/IssueBoard.h>
#include <issues/IssueGroup.h>
#include <issues/IssueItem.h>
#include <issues/IssueStatus.h>

#include <QAbstractListModel>
#include <QSet>
#include <optional>

class IssueListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        enum class Kind { group, issue, boardOnly };
        Kind kind = Kind::group;
        // group
        QString key;
        QString title;
        int count = 0;
        bool collapsed = false;
        // issue
        IssueItem item;
        // boardOnly
        IssueBoard::Row boardRow;
    };

    explicit IssueListModel(QObject* parent = nullptr);

    // The groups after the filters: issues whose status is in `statusFilter` (all when empty) and that the
    // search matches; board rows only without a status filter, by id or title.
    static QList<IssueGroup> filteredGroups(const QList<IssueItem>& items, const IssueBoard::Board& board,
                                            const QSet<IssueStatus>& statusFilter, const QString& search);

    // The predecessor badge of an issue: its open ids, or all its ids struck when every one is resolved.
    struct Blockers {
        QString text;
        bool struck = false;
        bool operator==(const Blockers&) const = default;
    };
    static std::optional<Blockers> blockers(const IssueDocument& doc);

    void setGroups(const QList<IssueGroup>& groups, const QSet<QString>& collapsed);
    void setSelectedPath(const QString& path);
    const QString& selectedPath() const { return m_selectedPath; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const Row& rowAt(int row) const { return m_rows.at(row); }
    int rowOfPath(const QString& path) const;

private:
    QString accessibleText(const Row& row) const;

    QList<Row> m_rows;
    QString m_selectedPath;
};
