#pragma once
// A horizontal divider with an 8-point grab strip: dragging it sets a height to (the height when the
// drag began − the vertical drag distance), within a range, so dragging up makes the pane below taller.

#include <QWidget>
#include <functional>
#include <optional>

class HeightResizeHandle : public QWidget {
    Q_OBJECT
public:
    HeightResizeHandle(std::function<double()> height, std::function<void(double)> setHeight, double low,
                       double high, QWidget* parent = nullptr);

    // The height a drag that began at `start` and moved `dy` down gives.
    double heightFor(double start, double dy) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<double()> m_height;
    std::function<void(double)> m_setHeight;
    double m_low;
    double m_high;
    std::optional<double> m_dragStart;
    double m_pressY = 0;
};
