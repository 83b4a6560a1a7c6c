/*
 * Joins notices and diff lines into one list of rows and keeps the gutter width that fits the line
 * numbers. With 1 notice and 50 lines there are 52 rows: row 0 is the notice, rows 1 to 50 are
 * lines and row 51 is the end marker.
 */
#include "DiffLinesModel.h"

#include "ui/version/DiffText.h"

using namespace Qt::StringLiterals;

DiffLinesModel::DiffLinesModel(QObject* parent) : QAbstractListModel(parent) {}

void DiffLinesModel::setContent(const QList<GitDiff::Line>& lines, const QStringList& notices)
{
    beginResetModel();
    m_lines = lines;
    m_notices = notices;
    // Computed inside the reset, so views that lay out again afterwards already read the new
    // width.
    m_gutter = DiffText::gutterWidth(DiffText::gutterDigits(lines));
    endResetModel();
}

DiffLinesModel::RowKind DiffLinesModel::rowKind(int row) const
{
    if (row < m_notices.size())
        return RowKind::notice;
    if (row < m_notices.size() + m_lines.size())
        return RowKind::line;
    return RowKind::endMarker;
}

int DiffLinesModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // The marker exists only together with a notice; an uncut diff has just its lines.
    return int(m_notices.size() + m_lines.size() + (m_notices.isEmpty() ? 0 : 1));
}

QVariant DiffLinesModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RowKind kind = rowKind(index.row());
    if (role == rowKindRole)
        return int(kind);
    if (role != Qt::DisplayRole)
        return {};
    switch (kind) {
    case RowKind::notice:
        return m_notices[index.row()];
    case RowKind::line:
        return DiffText::displayText(line(index.row()));
    case RowKind::endMarker:
        return u"… 여기서 잘렸습니다"_s;
    }
    return {};
}
