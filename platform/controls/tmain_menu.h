#pragma once

#include <QPointer>
#include <vector>

#include "controls/menu_bar.h"
#include "controls/tcomponent.h"

class QLocale;
class TMenuItem;

// The menu bar of a window, its commands sitting directly on the bar: a
// click runs a command, and so does the bar's keyboard mode (see MenuBar).
// With BiDiMode = bdRightToLeft on a system judged right to left, the bar
// runs from the window's right edge; the rest of the window is not affected.
class TMainMenu final : public TComponent {
public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;

    MenuBar* Bar() const { return bar_; }
    const std::vector<TMenuItem*>& Items() const { return items_; }

    void SetProperty(const std::string& name, const LayoutValue& value) override;
    void InsertChild(TComponent* child) override;

    // Whether the system counts as right to left: judged once, when first
    // asked (the first window's layout is read at start-up), as the system
    // has it (SystemDirection): on Linux the language of the locale in
    // force (Hebrew, Arabic, Persian, Urdu, ...), on Windows the ANSI code
    // page.
    static bool SystemIsRightToLeft();
    // Judges it now from `locale` instead; the windows created from here on
    // follow.
    static void JudgeSystemDirection(const QLocale& locale);

private:
    QPointer<MenuBar> bar_;
    std::vector<TMenuItem*> items_;
};
