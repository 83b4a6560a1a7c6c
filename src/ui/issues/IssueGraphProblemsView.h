#pragma once
// The list of broken relations of the issue folder (cycles, missing issues, one-sided relations, self
// references, duplicate ids), shown from the header's problems button. A click on a problem opens the
// issue whose file holds it.

#include <issues/IssueGraph.h>

#include <QFrame>
#include <QList>
#include <functional>

class QLabel;

class IssueGraphProblemsView : public QFrame {
    Q_OBJECT
public:
    // No onOpen: the rows are plain, selectable text. staticRender: the list is not in a scroll area.
    IssueGraphProblemsView(const QList<IssueGraph::Problem>& problems,
                           std::function<void(const QString&)> onOpen, bool staticRender = false,
                           QWidget* parent = nullptr);

    QLabel* header() const { return m_header; }
    // One per problem, in order: a flat button when it opens an issue, else a label.
    const QList<QWidget*>& rows() const { return m_rows; }

private:
    QLabel* m_header = nullptr;
    QList<QWidget*> m_rows;
};
