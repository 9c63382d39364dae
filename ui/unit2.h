#pragma once

#include "controls/tform.h"

class TLabel;

// The author window: one line of credit.  Created hidden at start-up and
// never shown.
class TForm2 final : public TForm {
    Q_OBJECT
public:
    explicit TForm2(TComponent* owner);

    TLabel* Label1 = nullptr;

protected:
    void BindFields() override;
};
