#pragma once

#include <QMenuBar>
#include <QPointer>
#include <vector>

#include "tcomponent.h"


class TMenuItem;

// The menu bar of a window, its commands sitting directly on the bar.
// With BiDiMode = bdRightToLeft on a system judged right to left, the bar
// runs from the window's right edge; the rest of the window is not affected.
class TMainMenu final : public TComponent {
public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;

    QMenuBar* Bar() const { return bar_; }
    const std::vector<TMenuItem*>& Items() const { return items_; }

    void SetProperty(const std::string& name, const LayoutValue& value) override;
    void InsertChild(TComponent* child) override;

    // Whether the system counts as right to left: judged once, from the
    // language of the locale in force (Hebrew, Arabic, Persian, Urdu, ...).
    static bool SystemIsRightToLeft();

private:
    QPointer<QMenuBar> bar_;
    std::vector<TMenuItem*> items_;
};
