// The control wrappers through compiled scripts: constructors, the extra
// members each registers and the events they fire.

#include <gtest/gtest.h>

#include "ControlScripts.h"
#include "script/image_api/VCLEventGuard.h"

using vindral::vcl::testing::TControlScripts;

// The first "Clicked" comes from reading OnClick back, which gives the name of the bound function,
// and not from a click. The click then prints the caption through the cast Sender, and "Sender"
// shows that the script gets the same object that it holds in b.
TEST(ControlWrappers, ButtonClickRunsTheBoundFunctionWithTheButtonAsSender) {
  TControlScripts S;
  EXPECT_EQ(S.Run("var f: TForm;\nvar b: TButton;\n"
                  "procedure Clicked(Sender: TObject);\nbegin\n"
                  "  PrintLn(TButton(Sender).Caption);\n  if Sender = b then PrintLn('Sender');\nend;\n"
                  "f := TForm.Create(nil);\nb := TButton.Create(f);\nb.Parent := f;\nb.Caption := 'Los';\n"
                  "b.OnClick := 'Clicked';\nPrintLn(b.OnClick);\nb.Click;\nf.Free;\n"),
            "Clicked\nLos\nSender\n");
}

// Some results need arithmetic. The progress bar goes to 20 in two steps of 10; a third would
// reach 30, past the maximum of 25, and so wraps round to 5, while StepBy(100) stops at 25. Font
// size 12 gives the height -16, which is -12 * 96 / 72. With MaxLength 1 the hexadecimal 255 is
// cut to "F", and without it the value 5 in binary fills eight digits. The float 2.5 is shown as
// "2,50" in the edit but printed as 2.5 from GetFloat.
TEST(ControlWrappers, ExtraMembersThroughScripts) {
  // Script is only the middle part of a program: the loop below puts the creation of the form f in
  // front and its release behind. Expected is the complete output, so an unexpected message makes
  // the case fail as well.
  struct TCase {
    const char* Name;
    const char* Script;
    const char* Expected;
  };
  // ColWidths(77) gives 64, the width of a column that was not set, so x = 70 falls into column 1.
  // Points outside the cells give -1 for both column and row, even when the grid itself is wide
  // enough to contain them, as at x = 500. Selections count from 0: start 1 and length 2 in
  // 'Apfel' give "pf". The masked edit shows the open place of '12.3' as "_" in EditText but as a
  // blank in Text. SelCount is -1 for a list with single selection and 0 for an empty one with
  // MultiSelect.
  const TCase kCases[] = {
      {"grid object slots and cells",
       "var g: TStringGrid;\nvar l: TLabel;\ng := TStringGrid.Create(f);\nl := TLabel.Create(f);\n"
       "g.SetObjects(1, 2, l);\nPrintLn(g.Objects(1, 2) = l);\nPrintLn(g.Objects(2, 1) = nil);\n"
       "g.SetCells(3, 1, 'x');\nPrintLn(g.Cells(3, 1) + g.Cells(1, 3) + '|');\n"
       "g.SetCells(9, 9, 'weit');\nPrintLn(g.Cells(9, 9));\n",
       "True\nTrue\nx|\nweit\n"},
      {"grid points to cells",
       "var g: TStringGrid;\nvar c, r: Integer;\ng := TStringGrid.Create(f);\ng.Parent := f;\n"
       "g.MouseToCell(5000, 5000, c, r);\nPrintLn(IntToStr(c) + ' ' + IntToStr(r));\n"
       "g.MouseToCell(-3, 10, c, r);\nPrintLn(IntToStr(c) + ' ' + IntToStr(r));\n"
       "g.Width := 1000;\ng.MouseToCell(500, 10, c, r);\nPrintLn(IntToStr(c) + ' ' + IntToStr(r));\n"
       "g.MouseToCell(70, 30, c, r);\nPrintLn(IntToStr(c) + ' ' + IntToStr(r));\n"
       "g.SetColWidths(0, 10);\nPrintLn(g.ColWidths(0));\nPrintLn(g.ColWidths(77));\n"
       "g.SetRowHeights(1, 30);\nPrintLn(g.RowHeights(1));\ng.SetTabStops(2, False);\nPrintLn(g.TabStops(2));\n"
       "g.Col := 2;\ng.Row := 3;\nPrintLn(IntToStr(g.Col) + ' ' + IntToStr(g.Row));\n"
       "try\n  g.Col := 0;\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;\n",
       "-1 -1\n-1 -1\n-1 -1\n1 1\n10\n64\n30\nFalse\n2 3\nGitterindex außerhalb des gültigen Bereichs\n"},
      {"memo edit operations",
       "var m: TMemo;\nm := TMemo.Create(f);\nm.Text := 'abc';\nm.SelectAll;\nPrintLn(m.SelText);\n"
       "m.SelStart := 1;\nm.SelLength := 1;\nPrintLn(m.SelText);\nm.SelText := 'XY';\nPrintLn(m.Text);\n"
       "PrintLn(m.CanUndo);\nm.Undo;\nPrintLn(m.Text);\nm.Modified := True;\nPrintLn(m.Modified);\n"
       "m.ClearUndo;\nPrintLn(m.CanUndo);\nm.Clear;\nPrintLn(Length(m.Text));\n",
       "abc\nb\naXYc\nTrue\nabc\nTrue\nFalse\n0\n"},
      {"edit operations on an edit",
       "var e: TEdit;\ne := TEdit.Create(f);\ne.Text := 'Hallo Welt';\ne.SelStart := 6;\ne.SelLength := 4;\n"
       "PrintLn(e.SelText);\ne.ClearSelection;\nPrintLn(e.Text + '|');\ne.SelectAll;\ne.SelText := 'Neu';\n"
       "PrintLn(e.Text);\nPrintLn(e.SelLength);\n",
       "Welt\nHallo |\nNeu\n0\n"},
      {"masked edit",
       "var m: TMaskEdit;\nm := TMaskEdit.Create(f);\nPrintLn(m.IsMasked);\nm.EditMask := '99.99;1;_';\n"
       "PrintLn(m.IsMasked);\nm.Text := '12.3';\nPrintLn(m.EditText);\nPrintLn(m.Text + '|');\n"
       "PrintLn(m.GetTextLen = Length(m.Text));\nm.SelectAll;\nPrintLn(m.SelLength);\n",
       "False\nTrue\n12.3_\n12.3 |\nTrue\n5\n"},
      {"list box selections",
       "var l: TListBox;\nl := TListBox.Create(f);\nPrintLn(l.SelCount);\nPrintLn(l.ItemIndex);\n"
       "try\n  l.Selected(5);\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;\n"
       "l.MultiSelect := True;\nPrintLn(l.SelCount);\nl.Clear;\nPrintLn(l.TopIndex);\n",
       "-1\n-1\nListenindex überschreitet das Maximum (5)\n0\n0\n"},
      {"combo box",
       "var c: TComboBox;\nc := TComboBox.Create(f);\nc.Text := 'Apfel';\nc.SelStart := 1;\nc.SelLength := 2;\n"
       "PrintLn(c.SelText);\nPrintLn(c.ItemIndex);\nPrintLn(c.DroppedDown);\nc.SelectAll;\nPrintLn(c.SelLength);\n"
       "c.Clear;\nPrintLn(c.Text + '|');\n",
       "pf\n-1\nFalse\n5\n|\n"},
      {"check list box",
       "var c: TCheckListBox;\nc := TCheckListBox.Create(f);\n"
       "try\n  c.SetChecked(0, True);\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;\n",
       "Listenindex überschreitet das Maximum (0)\n"},
      {"progress and track bars",
       "var p: TProgressBar;\nvar t: TTrackBar;\np := TProgressBar.Create(f);\np.Max := 25;\np.StepIt;\n"
       "p.StepIt;\nPrintLn(p.Position);\np.StepIt;\nPrintLn(p.Position);\np.StepBy(100);\nPrintLn(p.Position);\n"
       "t := TTrackBar.Create(f);\nt.SetTick(4);\nt.Position := 7;\nPrintLn(t.Position);\nPrintLn(t.Max);\n",
       "20\n5\n25\n7\n10\n"},
      {"multi-edit values",
       "var m: TMultiEdit;\nm := TMultiEdit.Create(f);\nm.Text := 'abc';\nm.EditType := etInteger;\n"
       "PrintLn(m.Text);\nm.EditType := etHex;\nm.SetInteger(255);\nPrintLn(m.Text);\nm.MaxLength := 1;\n"
       "m.SetInteger(255);\nPrintLn(m.Text);\nm.MaxLength := 0;\nm.EditType := etBinary;\nm.SetInteger(5);\n"
       "PrintLn(m.Text);\nPrintLn(m.Value);\nm.Value := 3;\nPrintLn(m.GetInteger);\nm.EditType := etFloat;\n"
       "m.SetFloat(2.5);\nPrintLn(m.Text);\nPrintLn(m.GetFloat);\nm.EditType := etString;\nm.Value := 'frei';\n"
       "PrintLn(m.Value);\nPrintLn(m.GetInteger);\n",
       "0\n00FF\nF\n00000101\n5\n3\n2,50\n2.5\nfrei\n0\n"},
      {"form members",
       "f.Caption := 'Titel';\nPrintLn(f.Caption);\nPrintLn(f.Visible);\nf.Show;\nPrintLn(f.Visible);\n"
       "PrintLn(f.CloseQuery);\nf.Close;\nPrintLn(f.Visible);\nf.ModalResult := 3;\nPrintLn(f.ModalResult);\n"
       "PrintLn(f.Active);\n",
       "Titel\nFalse\nTrue\nTrue\nFalse\n3\nFalse\n"},
      {"a disabled form cannot be modal",
       "f.Enabled := False;\ntry\n  f.ShowModal;\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;\n",
       "Ein sichtbares Fenster kann nicht modal gemacht werden\n"},
      {"value names of the controls' enumerations",
       "var p: TPanel;\nf.BorderStyle := bsDialog;\nPrintLn(f.BorderStyle = bsDialog);\np := TPanel.Create(f);\n"
       "p.Parent := f;\np.Align := alClient;\nPrintLn(p.Width = f.ClientWidth);\np.BevelOuter := bvLowered;\n"
       "PrintLn(p.Alignment = taCenter);\np.Font.Size := 12;\nPrintLn(p.Font.Height);\nPrintLn(p.ParentFont);\n",
       "True\nTrue\nTrue\n-16\nFalse\n"},
      {"image, panel, group boxes and radio buttons",
       "var i: TImage;\nvar g: TRadioGroup;\nvar r: TRadioButton;\nvar c: TCheckBox;\ni := TImage.Create(f);\n"
       "i.Stretch := True;\nPrintLn(i.Picture.ClassName);\nPrintLn(i.Picture.Width);\ng := TRadioGroup.Create(f);\n"
       "g.Caption := 'Wahl';\nPrintLn(g.ItemIndex);\nPrintLn(g.Items.ClassName);\nr := TRadioButton.Create(f);\n"
       "r.Checked := True;\nPrintLn(r.Checked);\nc := TCheckBox.Create(f);\nc.AllowGrayed := True;\n"
       "c.State := cbGrayed;\nPrintLn(c.Checked);\nPrintLn(c.State = cbGrayed);\n",
       "TPicture\n0\n-1\nTStrings\nTrue\nFalse\nTrue\n"},
      {"a form's focus needs a visible form",
       "try\n  f.SetFocus;\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;\n",
       "Ein deaktiviertes oder unsichtbares Fenster kann nicht den Fokus erhalten\n"},
      {"a control of no component owner",
       "var o: TComponent;\nvar m: TMemo;\nm := TMemo.Create(f);\no := TComponent(m.Lines);\n"
       "try\n  TLabel.Create(o);\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;\n",
       "Fehler bei Owner\n"},
  };
  for (const TCase& C : kCases) {
    // Adds the name of the case to a failure, since the comparison below is the same line for all
    // of them.
    SCOPED_TRACE(C.Name);
    // A fresh set of wrappers and a fresh script component for each case, so no case depends on
    // those before it.
    TControlScripts S;
    // The case's own variables are declared after the first statement, which the script language
    // allows. The controls are created with f as owner, so f.Free releases them and the cases need
    // no clean-up of their own.
    EXPECT_EQ(S.Run(std::string("var f: TForm;\nf := TForm.Create(nil);\n") + C.Script + "f.Free;\n"), C.Expected);
  }
}

// The item lists publish no members of their own: a script fills a list by
// assigning another control's list to it, as the designer's lists are copied.
TEST(ControlWrappers, AListAssignedToAListPropertyCopiesItsLines) {
  TControlScripts S;
  // The three lines travel from m through the combo box, the list box and the radio group to m2,
  // and the comparison of the two texts shows that nothing was lost on the way. Index 2 in the
  // combo box is the third line, "drei". Assigning a list to itself or assigning nil must leave
  // the lines as they are. In the check list box item 1 alone is checked, so the states read
  // "010".
  EXPECT_EQ(S.Run("var f: TForm;\nvar m, m2: TMemo;\nvar c: TComboBox;\nvar l: TListBox;\nvar g: TRadioGroup;\nvar k: "
                  "TCheckListBox;\n"
                  "f := TForm.Create(nil);\nm := TMemo.Create(f);\nm.Text := 'eins'#13#10'zwei'#13#10'drei';\n"
                  "c := TComboBox.Create(f);\nc.Items := m.Lines;\nc.ItemIndex := 2;\nPrintLn(c.Text);\n"
                  "l := TListBox.Create(f);\nl.Items := c.Items;\nl.ItemIndex := 1;\nPrintLn(l.ItemIndex);\n"
                  "g := TRadioGroup.Create(f);\ng.Items := l.Items;\ng.ItemIndex := 2;\nPrintLn(g.ItemIndex);\n"
                  "m2 := TMemo.Create(f);\nm2.Lines := g.Items;\nPrintLn(m2.Text = m.Text);\n"
                  "m.Lines := m.Lines;\nm.Lines := nil;\nPrintLn(m.Text = 'eins'#13#10'zwei'#13#10'drei');\n"
                  "k := TCheckListBox.Create(f);\nk.Items := m.Lines;\nk.SetChecked(1, True);\n"
                  "PrintLn(IntToStr(k.State(0)) + IntToStr(k.State(1)) + IntToStr(k.State(2)));\nf.Free;\n"),
            "drei\n1\n2\nTrue\nTrue\n010\n");
}

// The form is already visible when it first becomes modal, and it is hidden when ShowModal
// returns. The second run starts with the timer switched on again. Its "True" is printed by Tick,
// which shows that the result 6 of the first run did not end the second loop before the click.
TEST(ControlWrappers, ShowModalReturnsTheModalResultOfTheClickedButton) {
  TControlScripts S;
  EXPECT_EQ(S.Run("var f: TForm;\nvar b: TButton;\nvar t: TTimer;\n"
                  "procedure Tick(Sender: TObject);\nbegin\n  t.Enabled := False;\n"
                  "  PrintLn(f.Visible);\n  b.Click;\nend;\n"
                  "f := TForm.Create(nil);\nb := TButton.Create(f);\nb.Parent := f;\nb.ModalResult := 6;\n"
                  "t := TTimer.Create(f);\nt.Interval := 20;\nt.OnTimer := 'Tick';\n"
                  "f.Show;\nPrintLn(f.ShowModal);\nPrintLn(f.Visible);\n"
                  "t.Enabled := True;\nPrintLn(f.ShowModal);\nf.Free;\n"),
            "True\n6\nFalse\nTrue\n6\n");
}

// With an interval of 10 ms the 400 ms leave room for far more than three ticks, so a count of
// exactly 3 shows that switching the timer off inside its own event takes effect. The timer has no
// owner here, so the script frees it itself.
TEST(ControlWrappers, ATimerFiresIntoTheScriptWhileMessagesAreProcessed) {
  TControlScripts S;
  EXPECT_EQ(S.Run("var t: TTimer;\nvar n: Integer;\n"
                  "procedure Tick(Sender: TObject);\nbegin\n  n := n + 1;\n  if n = 3 then t.Enabled := False;\n"
                  "  if Sender = t then PrintLn('tick');\nend;\n"
                  "t := TTimer.Create(nil);\nt.Interval := 10;\nPrintLn(t.Enabled);\nt.OnTimer := 'Tick';\n"
                  "ProcessMessagesFor(400);\nPrintLn(n);\nt.Free;\n"),
            "True\ntick\ntick\ntick\n3\n");
}

// The second Create is called on the existing object and not on the class. If it built a new
// native form, the caption 'A' would be gone.
TEST(ControlWrappers, TheFormConstructorKeepsANativeFormThatIsThere) {
  TControlScripts S;
  EXPECT_EQ(S.Run("var f: TForm;\nf := TForm.Create(nil);\nf.Caption := 'A';\nf.Create(nil);\n"
                  "PrintLn(f.Caption);\nf.Free;\n"),
            "A\n");
}

// The event is called from message processing, not from a statement of the script, so its
// exception goes to the reporter. The result of Run holds no trace of it, and the main block
// continues with "weiter".
TEST(ControlWrappers, AnErrorInAnEventFromTheWindowIsShownAndTheScriptGoesOn) {
  std::vector<std::string> AShown;
  // The reporter is set for the process and not for S, and it keeps a reference to AShown.
  vindral::vcl::SetEventErrorReporter([&AShown](const std::string& AMessage) { AShown.push_back(AMessage); });
  TControlScripts S;
  // Tick switches the timer off before it raises. Otherwise the 150 ms would bring further ticks,
  // and more than one message would be reported.
  EXPECT_EQ(S.Run("var t: TTimer;\n"
                  "procedure Tick(Sender: TObject);\nbegin\n  t.Enabled := False;\n"
                  "  raise Exception.Create('kaputt');\nend;\n"
                  "t := TTimer.Create(nil);\nt.Interval := 10;\nt.OnTimer := 'Tick';\n"
                  "ProcessMessagesFor(150);\nPrintLn('weiter');\nt.Free;\n"),
            "weiter\n");
  // An empty function takes the place of the lambda before AShown goes out of scope, so that no
  // later event writes to a vector that is gone.
  vindral::vcl::SetEventErrorReporter({});
  // An assertion that ends the test, because the next line reads the first element.
  ASSERT_EQ(AShown.size(), 1u);
  EXPECT_FALSE(AShown[0].empty());
}

// The timer is created without an owner, so it survives f.Free while its own event is still
// running, and the script can free it afterwards. ShowModal has to return although its form no
// longer exists; the value it gives is 2, the same as mrCancel.
TEST(ControlWrappers, AModalFormFreedByItsOwnEventEndsItsLoop) {
  TControlScripts S;
  EXPECT_EQ(S.Run("var f: TForm;\nvar t: TTimer;\n"
                  "procedure Tick(Sender: TObject);\nbegin\n  t.Enabled := False;\n  f.Free;\nend;\n"
                  "f := TForm.Create(nil);\nt := TTimer.Create(nil);\nt.Interval := 20;\nt.OnTimer := 'Tick';\n"
                  "PrintLn(f.ShowModal);\nt.Free;\n"),
            "2\n");
}
