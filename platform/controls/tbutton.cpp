/*
 * Wraps a Qt push button as a layout component, so that its place, caption, tab order and click
 * handler can be set by name. A click runs the stored handler inside the application's error
 * guard. Focus changes move the default-button mark, and plain arrow keys walk the focus chain.
 */
#include "controls/tbutton.h"

#include <QKeyEvent>

#include "controls/tapplication.h"
#include "controls/tform.h"

TButton::TButton(TForm* owner) : QPushButton(owner->Client()), TComponent(owner)
{
    setAutoDefault(true);  // Enter presses the focused button, as Space does
    setFocusPolicy(Qt::StrongFocus);
    // The handler is looked up at each click, so one bound later by SetEvent takes effect, and a
    // button without one does nothing.
    connect(this, &QPushButton::clicked, this, [this] {
        if (onClick_)
            TApplication::Guard([this] { onClick_(this); });
    });
}

void TButton::SetCaption(const QString& caption)
{
    if (caption != text())
        setText(caption);
}

void TButton::SetEnabled(bool enabled)
{
    if (enabled == isEnabled())
        return;
    // This must come before setEnabled: Qt hands on the focus of a widget as it becomes disabled.
    // Asking the window, not hasFocus(), also covers a window that is inactive.
    if (!enabled && window()->focusWidget() == this)
        clearFocus();  // the focus goes nowhere, not on to the next button
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    setEnabled(enabled);
}

void TButton::SetLeft(int left)
{
    if (left != x())
        move(left, y());
}

void TButton::SetTop(int top)
{
    if (top != y())
        move(x(), top);
}

void TButton::SetBoundsRect(const QRect& rect)
{
    if (rect != geometry())
        setGeometry(rect);
}

void TButton::SetProperty(const std::string& name, const LayoutValue& value)
{
    if (SetBoundsProperty(name, value))
        return;
    // TabOrder is only remembered here; the window links the buttons by it after all of them have
    // been created.
    if (name == "Caption")
        SetCaption(QString::fromStdString(value.AsText()));
    else if (name == "TabOrder")
        tabOrder_ = value.AsInt();
    else if (name == "Enabled")
        SetEnabled(value.AsBool());
    else
        TComponent::SetProperty(name, value);
}

void TButton::SetEvent(const std::string& name, TNotifyEvent handler)
{
    BindEvent(name, "OnClick", std::move(handler), onClick_);
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is masked out because arrow keys can carry it. With Shift, Ctrl or Alt held,
    // the key keeps its ordinary Qt meaning.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QPushButton::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusNextPrevChild(true);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusNextPrevChild(false);
        break;
    default:
        QPushButton::keyPressEvent(event);
    }
}

// The focused button is the one Enter presses: it wears the default
// button's border while it has the focus.
void TButton::focusInEvent(QFocusEvent* event)
{
    setDefault(true);
    QPushButton::focusInEvent(event);
}

void TButton::focusOutEvent(QFocusEvent* event)
{
    setDefault(false);
    QPushButton::focusOutEvent(event);
}
