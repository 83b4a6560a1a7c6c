#pragma once
// Paints one history row: the lane graph's edges and dot in the graph column, the subject with its ref
// tokens, the short hash token, the author and the date, and the highlight of the selected row. Every row
// is 24 points high, so the view never measures rows.

#include <QStyledItemDelegate>

class GitGraphModel;

class GitGraphDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GitGraphDelegate(const GitGraphModel& model, QObject* parent = nullptr);

    void setSelectedKey(const std::optional<QString>& key) { m_selectedKey = key; }
    void setCopiedValue(const std::optional<QString>& value) { m_copiedValue = value; }
    void setHoveredToken(const std::optional<QString>& value) { m_hoveredToken = value; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the ref tokens of a description cell lie, for clicks; values beside their rectangles.
    QList<QPair<QRectF, QString>> refTokenRects(const QRect& cell, const QModelIndex& index,
                                                const QFont& base) const;
    static QColor refColor(const QString& name);

private:
    void paintGraph(QPainter* painter, const QRect& cell, int row) const;
    void paintWorkingTreeTitle(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const;
    void paintDescription(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const;
    void paintToken(QPainter* painter, const QRectF& rect, const QString& text, const QColor& color,
                    bool hovered) const;

    const GitGraphModel& m_model;
    std::optional<QString> m_selectedKey;
    std::optional<QString> m_copiedValue;
    std::optional<QString> m_hoveredToken;
};
