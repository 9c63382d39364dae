#pragma once

#include <QPointer>
#include <QWidget>

class TForm;
class TImage;

// The client area of a window: its surface, painted in the window's colour
// with its pictures drawn on it, beneath the buttons.  A press and release
// of the left button that reach the surface (over no enabled button) are a
// click on the picture pressed, if the release lies within that picture
// where it stands at the release.
class FormClient final : public QWidget {
    Q_OBJECT
public:
    explicit FormClient(TForm* form);

    void CancelPress() { pressed_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TForm* form_;
    TImage* pressed_ = nullptr;
};
