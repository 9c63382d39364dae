/*
 * Runs the menu bar's keyboard mode as a small state machine over mode_. Key presses that reach
 * the window start it through eventFilter; from then on an application-wide event filter, the tap,
 * passes events to WatchApplication, which can swallow them before their targets see them. Changes
 * of mode are followed by Retap, which keeps the tap installed just as long as the mode or an
 * unfinished click needs it. Choosing a command leaves the mode first and triggers the action
 * afterwards.
 */
#include "controls/menu_bar.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionMenuItem>

// Hands the bar every event of the application while it is installed.
class MenuBar::ApplicationTap final : public QObject {
public:
    explicit ApplicationTap(MenuBar* bar) : QObject(bar), bar_(bar) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override { return bar_->WatchApplication(event); }

private:
    MenuBar* bar_;
};

namespace {

// No modifier but those in `allowed` (the keypad one never counts).
bool OnlyModifiers(const QKeyEvent* key, Qt::KeyboardModifiers allowed)
{
    return (key->modifiers() & ~(allowed | Qt::KeypadModifier)) == Qt::NoModifier;
}

bool Selectable(const QAction* action)
{
    return action->isVisible() && action->isEnabled() && !action->isSeparator();
}

}  // namespace

MenuBar::MenuBar(QWidget* parent) : QMenuBar(parent), tap_(new ApplicationTap(this)) {}

MenuBar::~MenuBar()
{
    // Before the bar is half gone: the tap calls into it.
    if (tapped_)
        QCoreApplication::instance()->removeEventFilter(tap_);
}

bool MenuBar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
        return false;  // kept from QMenuBar: its own Alt navigation stays out
    case QEvent::KeyPress: {
        // While the tap is in, it has seen this key already.
        if (tapped_ || watched != window() || !isVisible())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Alt && !key->isAutoRepeat() && OnlyModifiers(key, Qt::AltModifier)) {
            // The press is not consumed: whether Alt was used alone shows at its release, which
            // the tap now watches for.
            mode_ = Mode::AltHeld;
            Retap();
        } else if (key->key() == Qt::Key_F10 && OnlyModifiers(key, {})) {
            EnterKeyboardMode();
            key->accept();
            return true;
        }
        return false;
    }
    case QEvent::WindowDeactivate:
        if (watched == window())
            Reset();
        break;
    default:
        break;
    }
    return QMenuBar::eventFilter(watched, event);
}

// Returning true ends the event here, so its target never receives it; false lets it travel on.
bool MenuBar::WatchApplication(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed for the bar, so that no shortcut fires on the way.
        if (mode_ != Mode::Keyboard)
            return false;
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (mode_ == Mode::Keyboard)
            return KeyInKeyboardMode(key);
        if (mode_ == Mode::AltHeld && key->key() == Qt::Key_Alt) {
            // Further presses and auto-repeats of Alt change nothing; its real release, with no
            // other key or click in between, enters the mode.
            if (event->type() == QEvent::KeyPress || key->isAutoRepeat())
                return false;
            EnterKeyboardMode();
            key->accept();
            return true;
        }
        if (mode_ == Mode::AltHeld && event->type() == QEvent::KeyPress)
            Reset();  // Alt went with another key
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (mode_ != Mode::Keyboard) {
            Reset();
            return false;
        }
        // Set before leaving, because Retap would otherwise take the tap out and the release would
        // reach the widget under the mouse.
        swallowingClick_ = true;
        LeaveKeyboardMode();
        event->accept();
        return true;
    case QEvent::MouseButtonRelease:
        if (!swallowingClick_)
            return false;
        // buttons() no longer holds the button just released, so NoButton means the last one is up
        // and the click is over.
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
            swallowingClick_ = false;
            Retap();
        }
        event->accept();
        return true;
    default:
        return false;
    }
}

bool MenuBar::KeyInKeyboardMode(QKeyEvent* key)
{
    if (key->type() == QEvent::KeyPress) {
        const int code = key->key();
        // Becomes true on a fresh press of Alt, survives its auto-repeat and is cleared by another
        // key. An auto-repeat cannot set it, so an Alt already held on entry does not end the mode
        // when released.
        altAlone_ = code == Qt::Key_Alt && (altAlone_ || !key->isAutoRepeat());
        switch (code) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            MoveSelection(code == Qt::Key_Right);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!key->isAutoRepeat())
                ChooseSelection();
            break;
        case Qt::Key_Escape:
        case Qt::Key_F10:
            LeaveKeyboardMode();
            break;
        default:
            break;
        }
    } else if (key->key() == Qt::Key_Alt && altAlone_ && !key->isAutoRepeat()) {
        LeaveKeyboardMode();
    }
    key->accept();
    return true;
}

void MenuBar::EnterKeyboardMode()
{
    // Stays Idle if the loop finds no selectable command, so an empty or fully disabled bar never
    // captures the keyboard.
    mode_ = Mode::Idle;
    selected_ = nullptr;
    for (QAction* action : actions()) {
        if (Selectable(action)) {
            selected_ = action;
            mode_ = Mode::Keyboard;
            break;
        }
    }
    altAlone_ = false;
    Retap();
    update();
}

void MenuBar::LeaveKeyboardMode()
{
    mode_ = Mode::Idle;
    selected_ = nullptr;
    altAlone_ = false;
    Retap();
    update();
}

void MenuBar::Reset()
{
    if (mode_ == Mode::Keyboard) {
        LeaveKeyboardMode();
    } else if (mode_ == Mode::AltHeld) {
        mode_ = Mode::Idle;
        Retap();
    }
}

void MenuBar::ChooseSelection()
{
    // Copied because leaving the mode clears selected_; the QPointer turns null if the action is
    // destroyed meanwhile.
    const QPointer<QAction> action = selected_;
    LeaveKeyboardMode();  // before the command runs: it may open a window of its own
    if (action && action->isEnabled())
        action->trigger();
}

void MenuBar::MoveSelection(bool towardsRight)
{
    const QList<QAction*> all = actions();
    if (all.isEmpty())
        return;
    // The comparison acts as an exclusive or: in a right-to-left layout, Right gives true != true
    // and so -1, because the first command stands rightmost there.
    const qsizetype step = towardsRight != isRightToLeft() ? 1 : -1;
    qsizetype i = all.indexOf(selected_.data());
    // With no current selection, the start is chosen so that the first step lands on an end: of
    // four commands, index 3 moving forward wraps to 0.
    if (i < 0)
        i = step > 0 ? all.size() - 1 : 0;
    for (qsizetype n = 0; n < all.size(); ++n) {
        // Adding the size keeps the sum from going negative: one step back from 0 among four is (0
        // - 1 + 4) % 4 = 3.
        i = (i + step + all.size()) % all.size();
        if (Selectable(all[i])) {
            selected_ = all[i];
            update();
            return;
        }
    }
}

void MenuBar::Retap()
{
    const bool wanted = mode_ != Mode::Idle || swallowingClick_;
    // Calls that change nothing stop here, so the filter is installed and removed in strict
    // alternation.
    if (wanted == tapped_)
        return;
    tapped_ = wanted;
    if (wanted)
        QCoreApplication::instance()->installEventFilter(tap_);
    else
        QCoreApplication::instance()->removeEventFilter(tap_);
}

void MenuBar::hideEvent(QHideEvent* event)
{
    // A hidden bar must not go on holding the application's keys.
    Reset();
    QMenuBar::hideEvent(event);
}

void MenuBar::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenuBar::initStyleOption(option, action);
    if (mode_ != Mode::Keyboard)
        return;
    // Only the keyboard's choice is marked, not what the mouse hovers over.
    option->state &= ~(QStyle::State_Selected | QStyle::State_Sunken);
    if (action == selected_)
        option->state |= QStyle::State_Selected | QStyle::State_Sunken;
}
