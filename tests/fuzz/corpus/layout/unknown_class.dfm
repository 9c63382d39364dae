object Form1: TForm1
  object P: TPanel
  end
end
