#pragma once
// A vertical divider with an 8-point grab strip: a horizontal drag sets a width to the width when the drag
// began plus the drag distance, within a range.

#include "ResizeHandle.h"

class SidebarResizeHandle : public ResizeHandle {
public:
    SidebarResizeHandle(std::function<double()> width, std::function<void(double)> setWidth, double low,
                        double high, QWidget* parent = nullptr)
        : ResizeHandle(Axis::width, std::move(width), std::move(setWidth), low, high, parent)
    {}

    double widthFor(double start, double dx) const { return sizeFor(start, dx); }
};
