/*
 * Joins a form loaded from a stored layout to the game rules. MethodAddress turns a handler's name
 * into a call on this form, and the handlers pass the event on to rules_ without its sender. Calls
 * back from the rules land in the setters at the end, which write through the pointers BindFields
 * fills, so binding must come before the rules touch the board.
 */
#include "unit1.h"

#include <map>

#include "controls/tbutton.h"
#include "controls/timage.h"
#include "controls/tmain_menu.h"
#include "controls/tmenu_item.h"
#include "controls/ttimer.h"
#include "system_clock.h"

namespace {

const Clock& RealClock()
{
    // Built on the first call and kept until the program ends, so the reference outlives the forms
    // given it.
    static const SystemClock clock;
    return clock;
}

}  // namespace

TForm1::TForm1(TComponent* owner) : TForm1(owner, RealClock()) {}

TForm1::TForm1(TComponent* owner, const Clock& clock) : TForm(owner), rules_(*this, clock)
{
    // Loaded in this body, not in TForm's constructor: only now do virtual calls reach this
    // class's overrides, and rules_ already exists.
    LoadLayout(QStringLiteral(":/ui/unit1.dfm"));
}

TNotifyEvent TForm1::MethodAddress(const std::string& name)
{
    using Handler = void (TForm1::*)(TObject*);
    static const std::map<std::string, Handler> handlers = {
        {"FormCreate", &TForm1::FormCreate},       {"Timer1Timer", &TForm1::Timer1Timer},
        {"btnCloseClick", &TForm1::btnCloseClick}, {"btnGetClick", &TForm1::btnGetClick},
        {"btnPauseClick", &TForm1::btnPauseClick}, {"btnStartClick", &TForm1::btnStartClick},
        {"mnuEasyClick", &TForm1::mnuEasyClick},   {"mnuNormalClick", &TForm1::mnuNormalClick},
        {"mnuHardClick", &TForm1::mnuHardClick},   {"Image1Click", &TForm1::Image1Click},
    };
    const auto it = handlers.find(name);
    // The match is exact, case included: "formcreate" would give a null event.
    if (it == handlers.end())
        return nullptr;
    const Handler handler = it->second;
    // The event holds a bare pointer to this form, so it must not be called after the form is
    // gone.
    return [this, handler](TObject* sender) { (this->*handler)(sender); };
}

void TForm1::BindFields()
{
    btnStart = Field<TButton>("btnStart");
    btnPause = Field<TButton>("btnPause");
    btnGet = Field<TButton>("btnGet");
    Timer1 = Field<TTimer>("Timer1");
    btnClose = Field<TButton>("btnClose");
    MainMenu1 = Field<TMainMenu>("MainMenu1");
    mnuEasy = Field<TMenuItem>("mnuEasy");
    mnuNormal = Field<TMenuItem>("mnuNormal");
    mnuHard = Field<TMenuItem>("mnuHard");
    Image1 = Field<TImage>("Image1");
}

void TForm1::FormCreate(TObject*) { rules_.FormCreate(); }
void TForm1::Timer1Timer(TObject*) { rules_.Timer1Timer(); }
void TForm1::btnCloseClick(TObject*) { rules_.btnCloseClick(); }
void TForm1::btnGetClick(TObject*) { rules_.btnGetClick(); }
void TForm1::btnPauseClick(TObject*) { rules_.btnPauseClick(); }
void TForm1::btnStartClick(TObject*) { rules_.btnStartClick(); }
void TForm1::mnuEasyClick(TObject*) { rules_.mnuEasyClick(); }
void TForm1::mnuNormalClick(TObject*) { rules_.mnuNormalClick(); }
void TForm1::mnuHardClick(TObject*) { rules_.mnuHardClick(); }
void TForm1::Image1Click(TObject*) { rules_.Image1Click(); }

// Dereferences the field unchecked, as the setters below do: null until BindFields has run.
TimerRules& TForm1::JumpTimer() { return *Timer1; }
void TForm1::SetBtnGetEnabled(bool enabled) { btnGet->SetEnabled(enabled); }
void TForm1::SetBtnGetCaption(const std::string& caption)
{
    btnGet->SetCaption(QString::fromStdString(caption));
}
void TForm1::SetBtnGetLeft(int left) { btnGet->SetLeft(left); }
void TForm1::SetBtnGetTop(int top) { btnGet->SetTop(top); }
void TForm1::SetImage1Enabled(bool enabled) { Image1->SetEnabled(enabled); }
void TForm1::SetImage1Left(int left) { Image1->SetLeft(left); }
void TForm1::SetImage1Top(int top) { Image1->SetTop(top); }
void TForm1::SetBtnPauseEnabled(bool enabled) { btnPause->SetEnabled(enabled); }
void TForm1::CloseForm() { Close(); }
