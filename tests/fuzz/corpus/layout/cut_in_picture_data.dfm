object Form1: TForm1
  Left = 192
  Top = 114
  Caption = 'Мельтешок'
  ClientHeight = 426
  ClientWidth = 688
  Color = clWhite
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Menu = MainMenu1
  OldCreateOrder = False
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Image1: TImage
    Left = 200
    Top = 176
    Width = 73
    Height = 57
    Picture.Data = {
      0A544A504547496D616765CD060000FFD8FFE000104A46494600010202000000
      000000FFFE001C6D656C746573686F6B206D616B655F6173736574732076312E
      30FFDB00430006040405040406050505060