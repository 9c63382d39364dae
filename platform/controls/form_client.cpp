/*
 * Paints a form's background and pictures, and turns a left press and release on the same picture
 * into its Click, with pressed_ carrying the picture from one event to the other.
 */
#include "controls/form_client.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/tapplication.h"
#include "controls/tform.h"
#include "controls/timage.h"

FormClient::FormClient(TForm* form) : QWidget(form), form_(form)
{
    // Tells Qt not to erase the area first; this holds because paintEvent fills the whole exposed
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void FormClient::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), form_->Color());
    for (TImage* image : form_->Images()) {
        if (!image->BoundsRect().intersects(event->rect()))
            continue;
        // A picture that cannot be drawn is reported after the paint.
        TApplication::Guard([&] { image->Paint(painter); }, TApplication::Report::Later);
    }
}

void FormClient::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = form_->ImageAt(event->position().toPoint());
}

// The second press of a double-click is a press like the first.
void FormClient::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void FormClient::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    TImage* image = pressed_;
    // Cleared before Click runs, so the press is used up even if the handler runs an event loop of
    // its own.
    pressed_ = nullptr;
    // The picture may have moved or been disabled since the press, so both are checked at the
    // release.
    if (image && image->Enabled() && image->BoundsRect().contains(event->position().toPoint()))
        TApplication::Guard([image] { image->Click(); });
}
