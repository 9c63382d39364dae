object F: TForm
  object I: TImage
    Left = 2147483647
    Width = 100
  end
end
