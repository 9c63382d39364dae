#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/tobject.h"
#include "layout/layout_value.h"

// A named part of a window.  Its owner destroys it, last created first.
// Components take their stored properties and events from the layout
// reader by name.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    TComponent* Owner() const { return owner_; }

    TComponent* FindComponent(const std::string& name) const;
    const std::vector<TComponent*>& Components() const { return components_; }

    // Stored properties and events.  An unknown name raises EReadError
    // "Property <name> does not exist".
    virtual void SetProperty(const std::string& name, const LayoutValue& value);
    virtual void SetEvent(const std::string& name, TNotifyEvent handler);
    // A component stored inside this one in the layout (a menu's commands).
    virtual void InsertChild(TComponent* child);

protected:
    // Destroys the owned components now, last created first.
    void DestroyComponents();
    [[noreturn]] static void UnknownProperty(const std::string& name);
    // Stores `handler` in `slot` when `name` is the event `event`, and
    // raises the unknown-property error otherwise.
    static void BindEvent(const std::string& name, const char* event, TNotifyEvent handler,
                          TNotifyEvent& slot);

private:
    std::string name_;
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
};
