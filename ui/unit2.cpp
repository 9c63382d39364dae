#include "unit2.h"

#include "platform_errors.h"
#include "tlabel.h"

TForm2::TForm2(TComponent* owner) : TForm(owner)
{
    LoadLayout(QStringLiteral(":/ui/unit2.dfm"));
}

void TForm2::BindFields()
{
    Label1 = dynamic_cast<TLabel*>(FindComponent("Label1"));
    if (!Label1)
        throw EReadError("Field " + Name() + ".Label1 not found");
}
