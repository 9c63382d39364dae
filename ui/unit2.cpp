/*
 * Loads a form from its stored layout and binds its label.
 */
#include "unit2.h"

#include "controls/tlabel.h"

TForm2::TForm2(TComponent* owner) : TForm(owner)
{
    LoadLayout(QStringLiteral(":/ui/unit2.dfm"));
}

void TForm2::BindFields()
{
    Label1 = Field<TLabel>("Label1");
}
