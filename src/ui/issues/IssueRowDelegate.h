#pragma once
// Paints the issue list's rows: a group header with its chevron and count, an issue row (status symbol, id,
// title, metadata and predecessor badges, checkbox progress) and a muted file-less board row.

#include <QFont>
#include <QStyledItemDelegate>
#include <optional>

class IssueRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit IssueRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Row heights depend only on the kind of row and the application font; the list asks for every row's.
    struct Heights {
        QFont font;
        int group = 0;
        int row = 0;
    };
    const Heights& heights() const;
    mutable std::optional<Heights> m_heights;
};
