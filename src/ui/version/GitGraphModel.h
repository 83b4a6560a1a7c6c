#pragma once
// The history rows as a table model: the graph rows with the working-tree row above HEAD, five columns
// (graph, description, commit, author, date), and for each row the edges of the lane graph that cross
// it, so the delegate paints one row without walking the others.

#include "ui/version/GitGraphLayout.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPainterPath>
#include <QTimeZone>

class GitGraphModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { graphColumn, descriptionColumn, commitColumn, authorColumn, dateColumn, columnCount_ };
    enum Role { keyRole = Qt::UserRole + 1, refsRole, isWorkingTreeRole };

    struct Edge {
        QPainterPath path; // in the graph's own coordinates (row i's centre at 24 × i + 12)
        QColor color;
        double opacity = 1;
    };
    struct Dot {
        QPointF centre;
        QColor color;
        bool isWorkingTree = false;
        bool isHead = false;
    };

    explicit GitGraphModel(QObject* parent = nullptr);

    // What a commit's or ref's cell tells assistive technology: the view copies a token on a click.
    static QString tokenHint() { return QStringLiteral("클릭하면 클립보드에 복사합니다"); }
    // What a row's graph cell tells assistive technology: the line its dot is on ("그래프 줄기 2 / 3"), and
    // whether it merges.
    static QString graphText(const GitGraphLayout::RenderRow& row);

    void setContent(const QList<GitStatusReader::GraphRow>& rows, int uncommittedCount);
    void setTimeZone(const QTimeZone& zone);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QList<GitGraphLayout::RenderRow>& renderedRows() const { return m_rendered; }
    const std::optional<GitGraphLayout::WorkingTreePlacement>& placement() const { return m_placement; }
    int uncommittedCount() const { return m_uncommitted; }
    double graphWidth() const { return m_graphWidth; }
    // Edges crossing row `row`'s band, and the row's own dot.
    QList<const Edge*> edgesThrough(int row) const;
    const Dot& dot(int row) const { return m_dots[row]; }
    std::optional<int> rowOfKey(const QString& key) const;

private:
    void buildGraph();

    QList<GitStatusReader::GraphRow> m_rows;
    int m_uncommitted = 0;
    std::optional<GitGraphLayout::WorkingTreePlacement> m_placement;
    QList<GitGraphLayout::RenderRow> m_rendered;
    QList<Edge> m_edges;
    QList<QList<int>> m_edgesByRow;
    QList<Dot> m_dots;
    double m_graphWidth = 36;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
};
