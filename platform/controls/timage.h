#pragma once

#include <QRect>

#include "controls/tcomponent.h"
#include "controls/tcontrol.h"
#include "picture/tpicture.h"

class QPainter;
class TForm;

// A picture drawn by its window on the window's own surface, beneath every
// button.  It takes no focus.  Enabled or not, it looks the same; only the
// enabled picture takes clicks (its window routes them, see TForm).
class TImage final : public TComponent, public TControl {
public:
    explicit TImage(TForm* owner);
    ~TImage() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    int Left() const { return bounds_.left(); }
    int Top() const { return bounds_.top(); }
    void SetLeft(int left);
    void SetTop(int top);

    TPicture& Picture() { return picture_; }

    QRect BoundsRect() const override { return bounds_; }
    void SetBoundsRect(const QRect& rect) override;

    void SetProperty(const std::string& name, const LayoutValue& value) override;
    void SetEvent(const std::string& name, TNotifyEvent handler) override;

    // Draws the picture at its natural size from the control's top-left
    // corner, cut off at the control's edges.
    void Paint(QPainter& painter);
    void Click();

private:
    TForm* form_;
    QRect bounds_{0, 0, 105, 105};
    bool enabled_ = true;
    TPicture picture_;
    TNotifyEvent onClick_;
};
