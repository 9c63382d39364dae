#pragma once

#include <QLabel>

#include "controls/tcomponent.h"
#include "controls/tcontrol.h"

class TForm;

// Static text on one line, left-aligned, opaque in its own colour.  With
// AutoSize (the default) its size follows the text once the layout is read.
class TLabel final : public QLabel, public TComponent, public TControl {
    Q_OBJECT
public:
    explicit TLabel(TForm* owner);

    QString Caption() const { return text(); }
    QColor Color() const;
    bool AutoSize() const { return autoSize_; }

    QRect BoundsRect() const override { return geometry(); }
    void SetBoundsRect(const QRect& rect) override;

    void SetProperty(const std::string& name, const LayoutValue& value) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void FitToText();

    bool autoSize_ = true;
};
