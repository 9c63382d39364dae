#pragma once

#include <QMenuBar>
#include <QPointer>

class QKeyEvent;

// The bar a TMainMenu shows, its commands sitting directly on it, with the
// keyboard mode of a desktop menu bar:
// - Alt pressed and released alone, or F10, enters it with the first
//   command selected; Left and Right move the selection as the commands
//   stand on screen, wrapping around;
// - Enter, Return or Space runs the selected command and leaves the mode;
//   Escape, Alt alone or F10 again, a mouse click anywhere (which goes no
//   further), the window going inactive or the bar hiding leave it and run
//   nothing;
// - while in the mode every key is the bar's: none reaches the focused
//   control, which keeps the focus throughout;
// - the selected command is drawn as a pressed one, in the highlight colour.
// QMenuBar's own Alt navigation is left out: it moves the focus to the bar
// and knows neither F10 nor clicks outside the bar.
class MenuBar final : public QMenuBar {
    Q_OBJECT
public:
    explicit MenuBar(QWidget* parent = nullptr);
    ~MenuBar() override;

    // The command selected in keyboard mode; none outside it.
    QAction* KeyboardSelection() const { return selected_; }

protected:
    // QMenuBar watches the window it is placed in; the keys that reach the
    // window unused start the keyboard mode.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

private:
    enum class Mode { Idle, AltHeld, Keyboard };
    class ApplicationTap;

    // Every event of the application while Alt is held, in keyboard mode and
    // until the click that ended it is over.
    bool WatchApplication(QEvent* event);
    bool KeyInKeyboardMode(QKeyEvent* key);
    void EnterKeyboardMode();
    void LeaveKeyboardMode();
    void ChooseSelection();
    // Back to no mode at all: Alt no longer held, keyboard mode left.
    void Reset();
    void MoveSelection(bool towardsRight);
    // The tap is in while the mode or a swallowed click needs it.
    void Retap();

    Mode mode_ = Mode::Idle;
    QPointer<QAction> selected_;
    bool altAlone_ = false;        // in keyboard mode: Alt is down, no other key since
    bool swallowingClick_ = false; // the click that left keyboard mode is not over yet
    ApplicationTap* tap_;
    bool tapped_ = false;
};
