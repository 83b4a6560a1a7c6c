#pragma once
// A vertical divider with an 8-point grab strip: a horizontal drag sets a width to the width when the drag
// began plus the drag distance, within a range.

#include <QWidget>
#include <functional>
#include <optional>

class SidebarResizeHandle : public QWidget {
    Q_OBJECT
public:
    SidebarResizeHandle(std::function<double()> width, std::function<void(double)> setWidth, double low,
                        double high, QWidget* parent = nullptr);

    double widthFor(double start, double dx) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<double()> m_width;
    std::function<void(double)> m_setWidth;
    double m_low;
    double m_high;
    std::optional<double> m_dragStart;
    double m_pressX = 0;
};
