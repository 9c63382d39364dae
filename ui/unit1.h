#pragma once

#include "board_snapshot.h"
#include "controls/tform.h"
#include "game_board.h"
#include "game_controller.h"

class Clock;
class TButton;
class TImage;
class TMainMenu;
class TMenuItem;
class TTimer;

// The game window.  Built from its stored layout (unit1.dfm); each event of
// its controls calls one operation of the game rules, and the rules act on
// the window's controls and timer through the GameBoard interface.
class TForm1 final : public TForm, public GameBoard {
    Q_OBJECT
public:
    explicit TForm1(TComponent* owner);
    // With the clock the jumps take their seed from (the real UTC clock
    // unless a test hands in its own).
    TForm1(TComponent* owner, const Clock& clock);

    TButton* btnStart = nullptr;
    TButton* btnPause = nullptr;
    TButton* btnGet = nullptr;
    TTimer* Timer1 = nullptr;
    TButton* btnClose = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* mnuEasy = nullptr;
    TMenuItem* mnuNormal = nullptr;
    TMenuItem* mnuHard = nullptr;
    TImage* Image1 = nullptr;

    void FormCreate(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void btnCloseClick(TObject* Sender);
    void btnGetClick(TObject* Sender);
    void btnPauseClick(TObject* Sender);
    void btnStartClick(TObject* Sender);
    void mnuEasyClick(TObject* Sender);
    void mnuNormalClick(TObject* Sender);
    void mnuHardClick(TObject* Sender);
    void Image1Click(TObject* Sender);

    GameController& Rules() { return rules_; }

    // GameBoard: the game's properties are the controls' own.
    TimerRules& JumpTimer() override;
    void SetBtnGetEnabled(bool enabled) override;
    void SetBtnGetCaption(const std::string& caption) override;
    void SetBtnGetLeft(int left) override;
    void SetBtnGetTop(int top) override;
    void SetImage1Enabled(bool enabled) override;
    void SetImage1Left(int left) override;
    void SetImage1Top(int top) override;
    void SetBtnPauseEnabled(bool enabled) override;
    void CloseForm() override;

    // The game's properties read off the controls, for the tests; defined
    // with the tests' doubles (tests/doubles/form1_snapshot.cpp), not in the
    // program.
    BoardSnapshot Snapshot() const;

protected:
    TNotifyEvent MethodAddress(const std::string& name) override;
    void BindFields() override;

private:
    GameController rules_;
};
