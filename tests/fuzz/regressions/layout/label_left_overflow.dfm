object Form2: 6
  TextHeight = 13
  object Label1: TLabel
    Left = 02147483647
     Caption = 'Автоу rg.'arentColor = False
  end
end
