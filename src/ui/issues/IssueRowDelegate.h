#pragma once
// Paints the issue list's rows: a group header with its chevron and count, an issue row (status symbol, id,
// title, metadata and predecessor badges, checkbox progress) and a muted file-less board row.

#include <issues/IssueDocument.h>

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

    // The predecessor badge of an issue: open ids in orange, or all ids struck when every one is resolved.
    struct Blockers {
        QString text;
        bool struck = false;
        bool operator==(const Blockers&) const = default;
    };
    static std::optional<Blockers> blockers(const IssueDocument& doc);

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
