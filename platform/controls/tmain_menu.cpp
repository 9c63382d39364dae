/*
 * Owns a menu bar widget and fills it from the items of the layout in the order they are inserted.
 * The bar runs right to left only when the layout asks for it and the system's direction agrees.
 */
#include "controls/tmain_menu.h"

#include <QLocale>
#include <optional>

#include "controls/tmenu_item.h"
#include "platform_errors.h"
#include "system/system_direction.h"

namespace {

// Empty until first needed, then kept for all menus; JudgeSystemDirection replaces it but does not
// turn bars already set.
std::optional<bool> systemRightToLeft;

}  // namespace

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), bar_(new MenuBar)
{
    // Keeps the bar inside the window, where TForm places it and counts its height.
    bar_->setNativeMenuBar(false);
    bar_->setLayoutDirection(Qt::LeftToRight);
}

TMainMenu::~TMainMenu() { delete bar_.data(); }

bool TMainMenu::SystemIsRightToLeft()
{
    if (!systemRightToLeft)
        systemRightToLeft = SystemDirection::RightToLeft();
    return *systemRightToLeft;
}

void TMainMenu::JudgeSystemDirection(const QLocale& locale)
{
    systemRightToLeft = locale.textDirection() == Qt::RightToLeft;
}

void TMainMenu::SetProperty(const std::string& name, const LayoutValue& value)
{
    if (name == "BiDiMode") {
        const std::string& mode = value.AsName();
        if (mode != "bdLeftToRight" && mode != "bdRightToLeft")
            throw EReadError("Invalid property value");
        const bool rtl = mode == "bdRightToLeft" && SystemIsRightToLeft();
        bar_->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    } else if (name == "ParentBiDiMode") {
        value.AsBool();
    } else if (name == "Left" || name == "Top") {
        value.AsInt();  // a design-time place; nothing in the running window
    } else {
        TComponent::SetProperty(name, value);
    }
}

void TMainMenu::InsertChild(TComponent* child)
{
    // Anything but a menu item goes to the base method, which raises EReadError.
    auto* item = dynamic_cast<TMenuItem*>(child);
    if (!item) {
        TComponent::InsertChild(child);
        return;
    }
    items_.push_back(item);
    bar_->addAction(item->Action());
}
