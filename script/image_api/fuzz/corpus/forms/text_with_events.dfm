object Fenster: TForm
  Left = 100
  Caption = 'Gr'#246#223'e'
  object Knopf: TButton
    Caption = 'Los'
  end
end
{ EVENTS
Knopf.OnClick = 'Geklickt'(Sender)
}
