#pragma once
// The folder both issue graph benchmarks lay out: issues in chains with relations that skip layers (so
// lanes are needed), written on both sides, a few struck and a few done, spread over milestones.

#include <issues/IssueGraph.h>

#include <QList>
#include <QString>

inline QList<IssueGraph::Input> issueGraphFolder(int count)
{
    QList<IssueGraph::Input> inputs;
    const auto id = [](int n) { return QStringLiteral("ISS-%1").arg(n, 3, 10, QLatin1Char('0')); };
    for (int i = 1; i <= count; ++i) {
        IssueGraph::Input in;
        in.id = id(i);
        in.title = QStringLiteral("Issue number %1").arg(i);
        in.status = i % 4 == 0 ? QStringLiteral("done") : QStringLiteral("todo");
        in.milestone = QStringLiteral("M%1 — stage").arg(i / 40);
        const int near = i - 1 - i % 5;
        if (near >= 1)
            in.blockedBy.append({id(near), i % 11 == 0});
        if (i % 3 == 0 && i / 2 >= 1 && i / 2 != near)
            in.blockedBy.append({id(i / 2), false});
        if (i % 5 != 4 && i + 1 <= count)
            in.blocks.append({id(i + 1), false});
        if (2 * i <= count)
            in.blocks.append({id(2 * i), false});
        inputs.append(in);
    }
    return inputs;
}
