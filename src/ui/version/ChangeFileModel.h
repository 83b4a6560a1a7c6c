#pragma once
// The changed files of the working tree or of one commit as a list: the first 500 entries, then, when
// more are left out, one row that cannot be selected saying how many.

#include <git/GitWorkingTree.h>

#include <QAbstractListModel>

class ChangeFileModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 500;
    enum Role { pathRole = Qt::UserRole + 1, isNoticeRole, secondaryRole };

    explicit ChangeFileModel(QObject* parent = nullptr);

    void setChanges(const QList<GitWorkingTree::Change>& changes, bool showsStage);
    // The same paths with new statuses: the rows whose entry changed are redrawn; the selection stays.
    void updateChanges(const QList<GitWorkingTree::Change>& changes);
    int hiddenCount() const;
    const GitWorkingTree::Change& change(int row) const { return m_changes[row]; }
    static QString listOverflowNotice(int hidden);
    static QString displayPath(const GitWorkingTree::Change& change);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<GitWorkingTree::Change> m_changes;
    bool m_showsStage = true;
};
