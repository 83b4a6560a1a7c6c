#pragma once
// The issues without any relation as a kanban picture for the stage: a note naming the known statuses
// without a column, then one 236-point column per status with its header and the issues' cards.

#include "IssueGraphStageView.h"

#include <issues/IssueKanban.h>

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <optional>

class IssueKanbanBoardPicture : public IssueGraphPicture {
public:
    IssueKanbanBoardPicture(IssueKanban::Board board, std::optional<QString> selectedID,
                            std::optional<QSet<QString>> searchMatches);

    QSizeF size() const override { return m_size; }
    void paint(QPainter& painter, const QRectF& visible) const override;
    std::optional<Hit> hitAt(const QPointF& point) const override;
    QList<Element> elements() const override;

    // "비어 있는 상태: todo · doing"; empty when every known status has cards.
    QString note() const;
    // Each column's header text: the status word and the count.
    QStringList headers() const;
    // Where a card with this id stands, for the tests.
    std::optional<QRectF> cardFrame(const QString& id) const;
    // The card's opacity: 0.2 dimmed, 0.6 finished, else 1.
    double cardOpacity(const IssueGraph::Node& node) const;
    bool isSelected(const IssueGraph::Node& node) const;

    static QString helpText(const IssueGraph::Node& node);
    static QString accessibilityText(const IssueGraph::Node& node);

private:
    struct Card {
        IssueGraph::Node node;
        QRectF frame;
        int titleLines = 1;
    };
    struct Column {
        IssueStatus status;
        int count = 0;
        QRectF header;
        QList<Card> cards;
    };

    IssueKanban::Board m_board;
    std::optional<QString> m_selectedID;
    std::optional<QSet<QString>> m_searchMatches;
    QList<Column> m_columns;
    QSizeF m_size;
    double m_noteHeight = 0;
};
