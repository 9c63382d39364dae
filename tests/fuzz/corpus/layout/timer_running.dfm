object F: TForm
  object T: TTimer
    Interval = 5
    OnTimer = Timer1Timer
  end
end
