#pragma once

#include <QAction>

#include "controls/tcomponent.h"

// A command of a menu bar: one QAction; choosing it runs OnClick at once.
// Its caption is shown as it stands: an '&' marks no access key.
class TMenuItem final : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    QAction* Action() const { return action_; }
    QString Caption() const;

    void SetProperty(const std::string& name, const LayoutValue& value) override;
    void SetEvent(const std::string& name, TNotifyEvent handler) override;

private:
    QAction* action_;
    TNotifyEvent onClick_;
};
