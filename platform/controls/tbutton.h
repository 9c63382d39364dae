#pragma once

#include <QPushButton>

#include "controls/tcomponent.h"
#include "controls/tcontrol.h"

class TForm;

// A push button, a child window lying above its window's surface.
// - Enter and Space press it while it has the focus; it is drawn with the
//   default-button border then.
// - The arrow keys move the focus like Tab (Right/Down) and Shift+Tab
//   (Left/Up).
// - Disabled, it takes no mouse input at all: a click goes to whatever lies
//   beneath it (the horse picture or the bare window).
// - Disabled while it has the focus, it leaves no control with the focus.
class TButton final : public QPushButton, public TComponent, public TControl {
    Q_OBJECT
public:
    explicit TButton(TForm* owner);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled);
    int Left() const { return x(); }
    int Top() const { return y(); }
    void SetLeft(int left);
    void SetTop(int top);
    int TabOrder() const { return tabOrder_; }

    QRect BoundsRect() const override { return geometry(); }
    void SetBoundsRect(const QRect& rect) override;

    void SetProperty(const std::string& name, const LayoutValue& value) override;
    void SetEvent(const std::string& name, TNotifyEvent handler) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TNotifyEvent onClick_;
    int tabOrder_ = -1;
};
