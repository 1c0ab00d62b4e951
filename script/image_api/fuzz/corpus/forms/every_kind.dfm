object Form1: TForm1
  Left = 10
  Top = -200
  Width = 70000
  Caption = 'It''s a #test'#13#10'x'
  Big = 123456789012
  F = 1.5
  S = 2.5s
  Cur = 3.25c
  D = 4d
  B = True
  N = nil
  E = alClient
  St = [akLeft, akTop]
  Es = []
  Items.Strings = (
    'a'
    'b')
  Data = {0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F30}
  U = 'Gr'#246#223'e'#8364
  Long = 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'
  Col = <
    item
      Width = 5
    end
    item
    end>
  L2 = (
    1
    'x'
    (
      2))
  object Button1: TButton
    OnClick = Button1Click
  end
  inherited Edit1: TEdit
  end
  inline P1: TPanel [2]
  end
end
