#pragma once
// Draws one diff row: a cut notice, a hunk header, a meta line, or a code line with its two number columns,
// sign and coloured background. Code lines wrap; each row's height is measured once per width and kept.

#include <QHash>
#include <QStyledItemDelegate>

class DiffLinesModel;

class DiffLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DiffLineDelegate(const DiffLinesModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void clearCache() { m_heights.clear(); }

private:
    struct Layout {
        QRect textRect;
        QFont font;
        int flags = 0;
    };
    Layout layoutFor(const QRect& rect, const QModelIndex& index) const;

    const DiffLinesModel& m_model;
    mutable QHash<quint64, int> m_heights; // (row, width) → height
};
