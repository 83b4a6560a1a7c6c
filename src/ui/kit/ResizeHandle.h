#pragma once
// A divider with an 8-point grab strip: dragging it sets a size to the size when the drag began moved by
// the drag distance, within a range. A height handle grows the pane below it as it is dragged up; a width
// handle grows the pane before it as it is dragged right; a trailing width handle grows the pane after it
// as it is dragged left.

#include <QWidget>
#include <functional>
#include <optional>

class ResizeHandle : public QWidget {
    Q_OBJECT
public:
    enum class Axis { height, width, trailingWidth };

    ResizeHandle(Axis axis, std::function<double()> size, std::function<void(double)> setSize, double low,
                 double high, QWidget* parent = nullptr);

    // The size a drag that began at `start` and moved `delta` (down or right) gives.
    double sizeFor(double start, double delta) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double along(const QMouseEvent* event) const;

    Axis m_axis;
    std::function<double()> m_size;
    std::function<void(double)> m_setSize;
    double m_low;
    double m_high;
    std::optional<double> m_dragStart;
    double m_pressAt = 0;
};
