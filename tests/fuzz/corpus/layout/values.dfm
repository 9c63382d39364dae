object F: TForm
  Caption = 'it''s '''
  Left = -12
  Font.Style = [fsBold, fsItalic]
  Font.Style = []
  Color = clBtnFace
  object L1: TLabel
    Caption = ''
    AutoSize = True
    Color = clRed
  end
  object T: TTimer
    Enabled = False
    Interval = 0
  end
  object M: TMainMenu
    object I: TMenuItem
      Caption = '&&x'
    end
  end
  Menu = M
end
