#pragma once
// The layered drawing of a dependency graph, left to right: one column per layer depth, a lane slot in
// every column that a longer relation passes, four barycentre sweeps against crossings, then fixed-pitch
// card placement. Deterministic: one graph always gives the same drawing.

#include "IssueGraph.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <span>

namespace IssueGraph {

struct Placement {
    Node node;
    int column = 0;
    int row = 0; // among the cards of its column; lane slots do not count
    QRectF frame;
    bool operator==(const Placement&) const = default;
};

struct Link {
    QString from; // keys
    QString to;
    int firstPoint =
        0; // its points in Layout::points: first at the predecessor's card, last at the successor's
    int pointCount = 0;
    bool resolved = false;
    bool struck = false;
    bool backward = false; // the successor does not stand to the right; two points, no lanes
    bool operator==(const Link&) const = default;
};

struct Layout {
    QList<Placement> placements; // column by column, top to bottom
    QList<Link> links;           // one per drawable edge, in edge order
    QList<QPointF> points;       // every link's points, link after link, in one block
    QSizeF size;
    bool operator==(const Layout&) const = default;

    std::span<const QPointF> pointsOf(const Link& link) const
    {
        return {points.constData() + link.firstPoint, size_t(link.pointCount)};
    }
};

// Only the graph's nodes and edges are drawn; its isolated issues are not.
Layout layout(const Graph& graph);

} // namespace IssueGraph
