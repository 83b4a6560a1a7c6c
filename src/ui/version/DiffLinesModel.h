#pragma once
// The rows of a drawn diff: the cut notices, the stored lines, and the end marker when anything was cut.

#include <git/GitDiff.h>

#include <QAbstractListModel>
#include <QStringList>

class DiffLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { notice, line, endMarker };
    enum Role { rowKindRole = Qt::UserRole + 1 };

    explicit DiffLinesModel(QObject* parent = nullptr);

    void setContent(const QList<GitDiff::Line>& lines, const QStringList& notices);
    int gutter() const { return m_gutter; }
    RowKind rowKind(int row) const;
    // The line of a `line` row.
    const GitDiff::Line& line(int row) const { return m_lines[row - m_notices.size()]; }
    const QStringList& notices() const { return m_notices; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<GitDiff::Line> m_lines;
    QStringList m_notices;
    int m_gutter = 29;
};
