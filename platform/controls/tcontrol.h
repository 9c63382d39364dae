#pragma once

#include <QRect>
#include <string>

class LayoutValue;

// A component with a place in its window's client area.  Places are client
// pixels: left, top, width, height.
class TControl {
public:
    virtual ~TControl() = default;
    virtual QRect BoundsRect() const = 0;
    virtual void SetBoundsRect(const QRect& rect) = 0;

    // The range of a stored place or size: 16 bits, as the layouts were
    // designed; anything beyond is no window's layout.
    static constexpr int kLeastCoordinate = -32768;
    static constexpr int kMostCoordinate = 32767;

protected:
    // Takes the stored Left, Top, Width or Height; false for any other name.
    bool SetBoundsProperty(const std::string& name, const LayoutValue& value);
};
