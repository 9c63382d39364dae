/*
 * Keeps the ownership tree: a component enters its owner's list when constructed and leaves it
 * when destroyed, and an owner destroys what remains in its list. The base property, event and
 * child methods refuse what they are given, so derived classes handle their own names first and
 * pass the rest down.
 */
#include "controls/tcomponent.h"

#include <algorithm>

#include "platform_errors.h"

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_) {
        auto& list = owner_->components_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TComponent::DestroyComponents()
{
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        // The entry is already off the list, so clearing the owner spares the child's destructor a
        // search. The loop rereads the list each time, which lets a destructor delete siblings
        // too.
        last->owner_ = nullptr;
        delete last;
    }
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (TComponent* c : components_) {
        if (c->name_ == name)
            return c;
    }
    return nullptr;
}

void TComponent::UnknownProperty(const std::string& name)
{
    throw EReadError("Property " + name + " does not exist");
}

void TComponent::SetProperty(const std::string& name, const LayoutValue&)
{
    UnknownProperty(name);
}

void TComponent::SetEvent(const std::string& name, TNotifyEvent)
{
    UnknownProperty(name);
}

void TComponent::InsertChild(TComponent* child)
{
    throw EReadError(child->Name() + " cannot be placed in " + name_);
}

void TComponent::BindEvent(const std::string& name, const char* event, TNotifyEvent handler,
                           TNotifyEvent& slot)
{
    if (name != event)
        UnknownProperty(name);
    slot = std::move(handler);
}
