object K: TKinds
  AnInteger = -5
  ABoolean = True
  AnEnum = frPear
  AFloat = 0.5
  AString = 'x'
  ASet = [fsApple, fsPlum]
  AVariant = 7
  object B: TButton
    Caption = 'a'#8364
    Tag = 70000
  end
end
