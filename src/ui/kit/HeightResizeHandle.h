#pragma once
// A horizontal divider with an 8-point grab strip: dragging it sets a height to (the height when the
// drag began − the vertical drag distance), within a range, so dragging up makes the pane below taller.

#include "ResizeHandle.h"

class HeightResizeHandle : public ResizeHandle {
public:
    HeightResizeHandle(std::function<double()> height, std::function<void(double)> setHeight, double low,
                       double high, QWidget* parent = nullptr)
        : ResizeHandle(Axis::height, std::move(height), std::move(setHeight), low, high, parent)
    {}

    // The height a drag that began at `start` and moved `dy` down gives.
    double heightFor(double start, double dy) const { return sizeFor(start, dy); }
};
