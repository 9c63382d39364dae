/*
 * Wraps one QAction as a menu command: a trigger runs the stored handler, if there is one, inside
 * TApplication::Guard.
 */
#include "controls/tmenu_item.h"

#include "controls/tapplication.h"

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), action_(new QAction)
{
    QObject::connect(action_, &QAction::triggered, action_, [this] {
        if (onClick_)
            TApplication::Guard([this] { onClick_(this); });
    });
}

TMenuItem::~TMenuItem() { delete action_; }

QString TMenuItem::Caption() const
{
    QString text = action_->text();
    return text.replace(QLatin1String("&&"), QLatin1String("&"));
}

void TMenuItem::SetProperty(const std::string& name, const LayoutValue& value)
{
    if (name == "Caption") {
        QString caption = QString::fromStdString(value.AsText());
        // Qt reads a single '&' as the mark of an access key, so 'A&B' is stored in the action as
        // 'A&&B'; Caption() turns it back.
        action_->setText(caption.replace(QLatin1Char('&'), QLatin1String("&&")));
    } else {
        TComponent::SetProperty(name, value);
    }
}

void TMenuItem::SetEvent(const std::string& name, TNotifyEvent handler)
{
    BindEvent(name, "OnClick", std::move(handler), onClick_);
}
