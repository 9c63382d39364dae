/*
 * Shows plain text in an opaque box whose colour lives in the widget's palette. While AutoSize is
 * on, each stored property and each font change refits the size to the text.
 */
#include "controls/tlabel.h"

#include <QEvent>

#include "controls/tform.h"
#include "layout/color_names.h"

TLabel::TLabel(TForm* owner) : QLabel(owner->Client()), TComponent(owner)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Without this Qt would not fill the label's background, and the stored Color would not show.
    setAutoFillBackground(true);
    // No margins or indent, because FitToText allows for the bare text alone.
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setIndent(0);
}

QColor TLabel::Color() const { return palette().color(QPalette::Window); }

void TLabel::SetBoundsRect(const QRect& rect)
{
    if (rect != geometry())
        setGeometry(rect);
}

void TLabel::FitToText()
{
    if (autoSize_)
        resize(fontMetrics().size(Qt::TextSingleLine, text()));
}

void TLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A font set on the window reaches the label as this event, so the fit follows when the window
    // scales its font.
    if (event->type() == QEvent::FontChange)
        FitToText();
}

void TLabel::SetProperty(const std::string& name, const LayoutValue& value)
{
    if (name == "Caption") {
        setText(QString::fromStdString(value.AsText()));
    } else if (name == "AutoSize") {
        autoSize_ = value.AsBool();
    } else if (name == "ParentColor") {
        value.AsBool();
    } else if (name == "Color") {
        QPalette p = palette();
        p.setColor(QPalette::Window, ColorNames::ToColor(value.AsName()));
        setPalette(p);
    } else if (!SetBoundsProperty(name, value)) {
        TComponent::SetProperty(name, value);
    }
    FitToText();  // with AutoSize the size follows the text, whatever was stored
}
