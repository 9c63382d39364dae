object F: TForm
  PixelsPerInch = 0
end
