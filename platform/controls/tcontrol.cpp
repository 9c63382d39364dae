/*
 * Applies one stored coordinate to the control's current rectangle: moving an edge keeps the size,
 * and setting a size keeps the top-left corner, so the four names can come in any order.
 */
#include "controls/tcontrol.h"

#include "layout/layout_value.h"

bool TControl::SetBoundsProperty(const std::string& name, const LayoutValue& value)
{
    QRect r = BoundsRect();
    if (name == "Left")
        r.moveLeft(value.AsInt(kLeastCoordinate, kMostCoordinate));
    else if (name == "Top")
        r.moveTop(value.AsInt(kLeastCoordinate, kMostCoordinate));
    else if (name == "Width")
        r.setWidth(value.AsInt(kLeastCoordinate, kMostCoordinate));
    else if (name == "Height")
        r.setHeight(value.AsInt(kLeastCoordinate, kMostCoordinate));
    else
        return false;
    SetBoundsRect(r);
    return true;
}
