/*
 * Applies one named coordinate of a control's place, refusing other names with false.
 */
#include "tcontrol.h"

#include "layout_value.h"

bool TControl::SetBoundsProperty(const std::string& name, const LayoutValue& value)
{
    QRect r = BoundsRect();
    // moveLeft and moveTop keep the size; setLeft would change the width.
    if (name == "Left")
        r.moveLeft(value.AsInt());
    else if (name == "Top")
        r.moveTop(value.AsInt());
    else if (name == "Width")
        r.setWidth(value.AsInt());
    else if (name == "Height")
        r.setHeight(value.AsInt());
    else
        return false;
    SetBoundsRect(r);
    return true;
}
