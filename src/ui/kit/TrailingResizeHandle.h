#pragma once
// A vertical divider on the leading edge of a trailing pane, with an 8-point grab strip: a horizontal drag
// sets a width to the width when the drag began minus the drag distance, within a range, so dragging left
// widens the pane.

#include "ResizeHandle.h"

class TrailingResizeHandle : public ResizeHandle {
public:
    TrailingResizeHandle(std::function<double()> width, std::function<void(double)> setWidth, double low,
                         double high, QWidget* parent = nullptr)
        : ResizeHandle(Axis::trailingWidth, std::move(width), std::move(setWidth), low, high, parent)
    {}

    double widthFor(double start, double dx) const { return sizeFor(start, dx); }
};
