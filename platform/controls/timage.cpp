/*
 * Holds a picture that has no widget of its own: it registers with its window for its whole
 * lifetime, and the window is asked to repaint whenever its place changes. Painting and clicks
 * come in through Paint and Click.
 */
#include "controls/timage.h"

#include <QPainter>

#include "controls/tform.h"

TImage::TImage(TForm* owner) : TComponent(owner), form_(owner) { form_->AddImage(this); }

TImage::~TImage() { form_->RemoveImage(this); }

void TImage::SetLeft(int left)
{
    SetBoundsRect(QRect(left, bounds_.top(), bounds_.width(), bounds_.height()));
}

void TImage::SetTop(int top)
{
    SetBoundsRect(QRect(bounds_.left(), top, bounds_.width(), bounds_.height()));
}

void TImage::SetBoundsRect(const QRect& rect)
{
    if (rect == bounds_)
        return;
    const QRect old = bounds_;
    bounds_ = rect;
    // Both places need repainting: the old one to uncover what lay beneath, the new one to show
    // the picture.
    form_->InvalidateClient(old);
    form_->InvalidateClient(bounds_);
}

void TImage::SetProperty(const std::string& name, const LayoutValue& value)
{
    if (SetBoundsProperty(name, value))
        return;
    if (name == "Enabled")
        enabled_ = value.AsBool();
    else if (name == "Picture.Data")
        picture_.LoadFromStoredData(value.AsData());
    else
        TComponent::SetProperty(name, value);
}

void TImage::SetEvent(const std::string& name, TNotifyEvent handler)
{
    BindEvent(name, "OnClick", std::move(handler), onClick_);
}

void TImage::Paint(QPainter& painter)
{
    if (picture_.Empty())
        return;
    // Restores the painter on every way out, even if drawing throws; the save runs before the
    // guard exists.
    struct ClipGuard {
        QPainter& p;
        ~ClipGuard() { p.restore(); }
    } guard{(painter.save(), painter)};
    painter.setClipRect(bounds_, Qt::IntersectClip);
    picture_.Draw(painter, bounds_.topLeft());
}

void TImage::Click()
{
    if (onClick_)
        onClick_(this);
}
