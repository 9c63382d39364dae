#pragma once

#include <QRect>

// A component with a place in its window's client area.  Places are client
// pixels: left, top, width, height.
class TControl {
public:
    virtual ~TControl() = default;
    virtual QRect BoundsRect() const = 0;
    virtual void SetBoundsRect(const QRect& rect) = 0;
};
