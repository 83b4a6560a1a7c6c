#pragma once
// The progress of one workflow run on a background card: a line per phase with a grid of squares, one per
// agent coloured by state, and a table of the agents (running first, then the longest) with their tokens
// and time. At most 300 squares a phase and 40 table rows; the rest are counted.

#include <agent/session/WorkflowProgress.h>

#include <QWidget>

class WorkflowProgressSection : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype kGridLimit = 300;
    static constexpr qsizetype kTableLimit = 40;

    explicit WorkflowProgressSection(const WorkflowProgress& progress, QWidget* parent = nullptr);

    static QString rowLabel(const WorkflowProgress::Agent& agent);
    static QString phaseLabel(const WorkflowProgress::PhaseRow& row);
    static QColor stateColor(const QString& stateRaw);

    // What is drawn, for looking at it: squares per phase row, table rows, and the "…외" lines.
    QList<int> squaresPerPhase() const { return m_squares; }
    int tableRows() const { return m_tableRows; }
    QStringList moreLines() const { return m_more; }

private:
    QWidget* phaseRow(const WorkflowProgress::PhaseRow& row);
    QWidget* agentTable(const QList<WorkflowProgress::Agent>& shown, qsizetype hidden);
    QWidget* agentRow(const WorkflowProgress::Agent& agent);
    QWidget* moreLine(qsizetype hidden);

    QList<int> m_squares;
    int m_tableRows = 0;
    QStringList m_more;
};
