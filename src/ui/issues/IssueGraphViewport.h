#pragma once
// Zoom and pan of the graph and kanban pictures: a content point p shows at the stage point pan + p * zoom.

#include <QPointF>
#include <QSizeF>
#include <QString>

struct IssueGraphViewport {
    static constexpr double minZoom = 0.2;
    static constexpr double maxZoom = 2.0;
    static constexpr double zoomStep = 1.2;

    double zoom = 1.0;
    QSizeF pan{0, 0};
    bool operator==(const IssueGraphViewport&) const = default;

    // The same zoom with the pan held so that some of the picture (120 pt, or all of its shorter side)
    // stays on the stage.
    IssueGraphViewport clamped(const QSizeF& content, const QSizeF& stage) const;
    // The whole picture at no more than 100 %, never below `floor`, centred where it is smaller.
    static IssueGraphViewport fitted(const QSizeF& content, const QSizeF& stage, double floor);
    // The zoom set to `zoom` within the limits, the content point under `anchor` kept there, then clamped.
    IssueGraphViewport zoomed(double zoom, const QPointF& anchor, const QSizeF& content,
                              const QSizeF& stage) const;
    // The pan moved by `delta`, then clamped.
    IssueGraphViewport panned(const QSizeF& delta, const QSizeF& content, const QSizeF& stage) const;

    bool canZoomOut() const { return zoom > 0.201; }
    bool canZoomIn() const { return zoom < 1.999; }
    // "120%"
    QString percentText() const;
};
