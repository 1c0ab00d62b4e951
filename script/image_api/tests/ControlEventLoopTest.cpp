// The control wrappers with the forms library attached: timers and modal
// forms while a script waits in the event loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/testing/TestSupport.h"
#include "script/engine/vsHostProgram.h"
#include "script/image_api/vsQHVCLLibModule.h"
#include "script/image_api/vsQHVCLLibWrappers.h"

using namespace vindral;
using namespace vindral::vcl;

namespace {

// Searches the class tree depth first. A node's own class is compared before its children are
// visited, so the node passed in counts as well, and the recursion stops at the first match. The
// comparison is exact, including upper and lower case.
bool IsRegistered(const TVCLClassTree& ANode, const std::string& AName) {
  if (VCLClassName(ANode.RegisteredClass().VCLClass()) == AName) return true;
  for (int K = 0; K < ANode.Count(); ++K)
    if (IsRegistered(ANode.Children(K), AName)) return true;
  return false;
}

// The wrappers of the classes the forms library does not register yet.
template <class T>
void AddWrapper(std::vector<std::unique_ptr<TVCLClassWrapper>>& AList, TVCLWrapper& AWrapper, const char* AClass) {
  // The lookup runs at the moment of the call, so a class that is in the tree by then gets no
  // second wrapper from here. AClass decides only this check; T decides which wrapper is built, so
  // the two must name the same class.
  if (IsRegistered(VCLClassTree(), AClass)) return;
  // The list owns the wrapper. Because it holds pointers, the wrapper's address stays the same
  // when a later call makes the vector grow.
  AList.push_back(std::make_unique<T>());
  AList.back()->SetWrapper(&AWrapper);
}

// GoogleTest builds a new fixture object for each TEST_F, so variables and compiled programs of
// one script do not reach the next test. The members are destroyed in reverse order: the extra
// wrappers in FMore go first, then FLib, whose wrapper they were given by pointer, and FScript
// last.
class ControlsInTheEventLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The forms library is attached to the script component first; the lines below then add their
    // classes to the library's own wrapper, so that scripts see both through one unit.
    FLib.SetScript(&FScript);
    AddWrapper<TVCLTMultiEditLib>(FMore, FLib.Wrapper(), "TMultiEdit");
    AddWrapper<TVCLTMemoLib>(FMore, FLib.Wrapper(), "TMemo");
    AddWrapper<TVCLTCheckBoxLib>(FMore, FLib.Wrapper(), "TCheckBox");
    AddWrapper<TVCLTRadioButtonLib>(FMore, FLib.Wrapper(), "TRadioButton");
    AddWrapper<TVCLTListBoxLib>(FMore, FLib.Wrapper(), "TListBox");
    AddWrapper<TVCLTComboBoxLib>(FMore, FLib.Wrapper(), "TComboBox");
    AddWrapper<TVCLTGroupBoxLib>(FMore, FLib.Wrapper(), "TGroupBox");
    AddWrapper<TVCLTRadioGroupLib>(FMore, FLib.Wrapper(), "TRadioGroup");
    AddWrapper<TVCLTPanelLib>(FMore, FLib.Wrapper(), "TPanel");
    AddWrapper<TVCLTMaskEditLib>(FMore, FLib.Wrapper(), "TMaskEdit");
    AddWrapper<TVCLTStringGridLib>(FMore, FLib.Wrapper(), "TStringGrid");
    AddWrapper<TVCLTImageLib>(FMore, FLib.Wrapper(), "TImage");
    AddWrapper<TVCLTCheckListBoxLib>(FMore, FLib.Wrapper(), "TCheckListBox");
    AddWrapper<TVCLTProgressBarLib>(FMore, FLib.Wrapper(), "TProgressBar");
    AddWrapper<TVCLTTrackBarLib>(FMore, FLib.Wrapper(), "TTrackBar");
    AddWrapper<TVCLTTimerLib>(FMore, FLib.Wrapper(), "TTimer");
  }
  void TearDown() override {
    // The quit request is not held by a member of the fixture. A request left standing by a test
    // that ended its loop would outlive the fixture and could end the loop of the next test.
    ClearApplicationQuitRequest();
    // Detaches the library while both objects are still alive; the destructors of the members run
    // after TearDown.
    FLib.SetScript(nullptr);
  }
  // Runs a script and returns its output followed by its messages. A script that does not compile
  // is not executed, so the compiler's messages come back in the string and show up in the failed
  // comparison. Messages stand behind the whole output, not at the point where they arose.
  std::string Run(const std::string& AText) {
    TvsProgram P = TvsProgram::Compile(FScript, AText);
    if (!P.HasErrors()) P.Execute();
    std::string AOut = P.ResultText() + P.MsgsText();
    // Carriage returns are dropped so that the expected texts can be written with plain line
    // feeds.
    AOut.erase(std::remove(AOut.begin(), AOut.end(), '\r'), AOut.end());
    return AOut;
  }
  TvsScriptComponent FScript;
  TvsQHVCLLib FLib;
  std::vector<std::unique_ptr<TVCLClassWrapper>> FMore;
};

}  // namespace

// The script's main block waits in EventLoop while the timer calls Tick. The counter n starts at
// 0, so the third call sees n = 3, stops the timer and cancels the loop. "Ende" can be printed
// only once EventLoop has returned, and a fourth tick would show as an extra line.
TEST_F(ControlsInTheEventLoop, ATimerFiresIntoTheScriptUntilItEndsTheLoop) {
  EXPECT_EQ(Run("var f: TForm;\nvar t: TTimer;\nvar n: Integer;\n"
                "procedure Tick(Sender: TObject);\nbegin\n  n := n + 1;\n  PrintLn('tick ' + IntToStr(n));\n"
                "  if n = 3 then begin\n    t.Enabled := False;\n    EventCancel;\n  end;\nend;\n"
                "f := TForm.Create(nil);\nt := TTimer.Create(f);\nt.Interval := 30;\nt.OnTimer := 'Tick';\n"
                "f.Show;\nEventLoop;\nPrintLn('Ende');\nf.Free;\n"),
            "tick 1\ntick 2\ntick 3\nEnde\n");
}

// ShowModal blocks the main block, so the click has to come from the timer. The button b is
// created first and carries mrOk, while the timer clicks c with mrRetry; a result taken from the
// wrong button would print False. Tick stops the timer before it clicks, which keeps it to one
// click.
TEST_F(ControlsInTheEventLoop, ShowModalGivesTheModalResultOfTheButton) {
  EXPECT_EQ(Run("var f: TForm;\nvar b, c: TButton;\nvar t: TTimer;\n"
                "procedure Tick(Sender: TObject);\nbegin\n  t.Enabled := False;\n  c.Click;\nend;\n"
                "f := TForm.Create(nil);\nb := TButton.Create(f);\nb.Parent := f;\nb.ModalResult := mrOk;\n"
                "c := TButton.Create(f);\nc.Parent := f;\nc.ModalResult := mrRetry;\n"
                "t := TTimer.Create(f);\nt.Interval := 20;\nt.OnTimer := 'Tick';\n"
                "PrintLn(f.ShowModal = mrRetry);\nf.Free;\n"),
            "True\n");
}

// A form as the designer writes it, with one control of each kind.
const char* const kDesignerForm =
    "object Form1: TForm1\n  Left = 192\n  Top = 107\n  Width = 544\n  Height = 375\n  Caption = 'Form1'\n"
    "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n  Font.Height = -11\n"
    "  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n  PixelsPerInch = 96\n"
    "  TextHeight = 13\n"
    "  object Label1: TLabel\n    Left = 8\n    Top = 8\n    Width = 32\n    Height = 13\n    Caption = 'Label1'\n  "
    "end\n"
    "  object Edit1: TEdit\n    Left = 8\n    Top = 24\n    Width = 121\n    Height = 21\n    TabOrder = 0\n"
    "    Text = 'Edit1'\n  end\n"
    "  object Memo1: TMemo\n    Left = 8\n    Top = 56\n    Width = 185\n    Height = 89\n    Lines.Strings = (\n"
    "      'Memo1')\n    TabOrder = 1\n  end\n"
    "  object Button1: TButton\n    Left = 8\n    Top = 152\n    Width = 75\n    Height = 25\n    Caption = 'Button1'\n"
    "    Default = True\n    ModalResult = 1\n    TabOrder = 2\n  end\n"
    "  object CheckBox1: TCheckBox\n    Left = 96\n    Top = 152\n    Width = 97\n    Height = 17\n"
    "    Caption = 'CheckBox1'\n    Checked = True\n    State = cbChecked\n    TabOrder = 3\n  end\n"
    "  object RadioButton1: TRadioButton\n    Left = 200\n    Top = 152\n    Width = 113\n    Height = 17\n"
    "    Caption = 'RadioButton1'\n    TabOrder = 4\n  end\n"
    "  object ListBox1: TListBox\n    Left = 200\n    Top = 8\n    Width = 121\n    Height = 97\n    ItemHeight = 13\n"
    "    Items.Strings = (\n      'eins'\n      'zwei')\n    TabOrder = 5\n  end\n"
    "  object ComboBox1: TComboBox\n    Left = 200\n    Top = 112\n    Width = 145\n    Height = 21\n"
    "    ItemHeight = 13\n    TabOrder = 6\n    Text = 'ComboBox1'\n  end\n"
    "  object GroupBox1: TGroupBox\n    Left = 328\n    Top = 8\n    Width = 185\n    Height = 105\n"
    "    Caption = 'GroupBox1'\n    TabOrder = 7\n    object MultiEdit1: TMultiEdit\n      Left = 8\n      Top = 16\n"
    "      Width = 36\n      Height = 21\n      TabOrder = 0\n      Text = '0'\n      EditType = etInteger\n"
    "      LimitCheck = True\n      Max = 100\n    end\n  end\n"
    "  object RadioGroup1: TRadioGroup\n    Left = 328\n    Top = 120\n    Width = 185\n    Height = 57\n"
    "    Caption = 'RadioGroup1'\n    Columns = 2\n    ItemIndex = 1\n    Items.Strings = (\n      'a'\n      'b')\n"
    "    TabOrder = 8\n  end\n"
    "  object Panel1: TPanel\n    Left = 8\n    Top = 184\n    Width = 185\n    Height = 41\n    BevelOuter = "
    "bvLowered\n"
    "    Caption = 'Panel1'\n    TabOrder = 9\n  end\n"
    "  object MaskEdit1: TMaskEdit\n    Left = 200\n    Top = 184\n    Width = 120\n    Height = 21\n"
    "    EditMask = '!99/99/0000;1;_'\n    MaxLength = 10\n    TabOrder = 10\n    Text = '  .  .    '\n  end\n"
    "  object StringGrid1: TStringGrid\n    Left = 8\n    Top = 232\n    Width = 320\n    Height = 80\n"
    "    ColCount = 3\n    RowCount = 3\n    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, "
    "goRangeSelect, goEditing]\n    TabOrder = 11\n  end\n"
    "  object Image1: TImage\n    Left = 336\n    Top = 232\n    Width = 105\n    Height = 105\n    Stretch = True\n  "
    "end\n"
    "  object CheckListBox1: TCheckListBox\n    Left = 448\n    Top = 232\n    Width = 81\n    Height = 57\n"
    "    ItemHeight = 13\n    Items.Strings = (\n      'x')\n    TabOrder = 12\n  end\n"
    "  object ProgressBar1: TProgressBar\n    Left = 8\n    Top = 320\n    Width = 150\n    Height = 16\n"
    "    Min = 0\n    Max = 100\n    Position = 30\n    TabOrder = 13\n  end\n"
    "  object TrackBar1: TTrackBar\n    Left = 168\n    Top = 312\n    Width = 150\n    Height = 45\n"
    "    Orientation = trHorizontal\n    Frequency = 1\n    Position = 2\n    TabOrder = 14\n"
    "    TickMarks = tmBottomRight\n    TickStyle = tsAuto\n  end\n"
    "  object Timer1: TTimer\n    Interval = 500\n    Left = 480\n    Top = 304\n  end\nend\n";

// The count of 19 is made up of 18 components directly on the form and MultiEdit1 inside
// GroupBox1, which the form's FindComponent finds too. In the second script state 2 is kept but
// does not count as checked. Selecting item 1 moves ItemIndex to 1, and after MultiSelect is
// switched on, selecting item 0 adds to it, giving a SelCount of 2. After Clear even index 0 is
// out of range and raises the exception.
TEST_F(ControlsInTheEventLoop, AFormAsTheDesignerWritesItLoadsWithEveryControl) {
  // Both scripts below load this one file, so the second starts from the designer's values and not
  // from changes made by the first.
  const std::filesystem::path AFile = vindral::testing::TestFolder() / "designer.dfm";
  vindral::testing::WriteFileBytes(AFile, kDesignerForm);
  // The mask edit's text is stored with blanks, but EditText shows the mask's blank character: "
  // .  .    " becomes "__.__.____". The slashes of the mask appear as dots.
  EXPECT_EQ(Run("var f: TForm;\nf := LoadForm('" + AFile.string() +
                "', nil);\nif f = nil then PrintLn('nicht geladen') else begin\n"
                "  PrintLn(f.ComponentCount);\n"
                "  PrintLn(TListBox(f.FindComponent('ListBox1')).Items.ClassName);\n"
                "  PrintLn(TRadioGroup(f.FindComponent('RadioGroup1')).ItemIndex);\n"
                "  PrintLn(TMultiEdit(f.FindComponent('MultiEdit1')).EditType = etInteger);\n"
                "  PrintLn(TMaskEdit(f.FindComponent('MaskEdit1')).EditText);\n"
                "  PrintLn(TTimer(f.FindComponent('Timer1')).Interval);\n"
                "  PrintLn(f.Font.Height);\n  f.Free;\nend;\n"),
            "19\nTStrings\n1\nTrue\n__.__.____\n500\n-11\n");
  // The members of lists with items.
  EXPECT_EQ(Run("var f: TForm;\nvar c: TCheckListBox;\nvar l: TListBox;\nf := LoadForm('" + AFile.string() +
                "', nil);\nc := TCheckListBox(f.FindComponent('CheckListBox1'));\nc.SetChecked(0, True);\n"
                "PrintLn(c.Checked(0));\nc.AllowGrayed := True;\nc.SetState(0, 2);\nPrintLn(c.State(0));\n"
                "PrintLn(c.Checked(0));\nc.SetItemEnabled(0, False);\nPrintLn(c.ItemEnabled(0));\n"
                "l := TListBox(f.FindComponent('ListBox1'));\nl.SetSelected(1, True);\nPrintLn(l.ItemIndex);\n"
                "PrintLn(l.Selected(1));\nPrintLn(l.Selected(0));\nl.MultiSelect := True;\nl.SetSelected(0, True);\n"
                "PrintLn(l.SelCount);\nl.ItemIndex := -1;\nl.Clear;\nPrintLn(l.Items.ClassName);\n"
                "try\n  l.Selected(0);\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;\nf.Free;\n"),
            "True\n2\nFalse\nFalse\n1\nTrue\nFalse\n2\nTStrings\nListenindex überschreitet das Maximum (0)\n");
}

// The first printed text, "00FF", comes from loading alone, since the script has assigned nothing
// yet; "0001" comes from the assignment of '1'. Both show hexadecimal text brought to upper case
// and filled with zeros to four digits. The second edit has no EditType in the file, and its
// MaxLength of 3 cuts 'abcdef' to 'abc'.
TEST_F(ControlsInTheEventLoop, AMultiEditReadFromAFormFileIsRevalidated) {
  const std::filesystem::path AFile = vindral::testing::TestFolder() / "m.dfm";
  vindral::testing::WriteFileBytes(
      AFile,
      "object Fenster: TForm\n  object Zahl: TMultiEdit\n    EditType = etHex\n    Text = 'ff'\n"
      "  end\n  object Frei: TMultiEdit\n    MaxLength = 3\n    Text = 'abcdef'\n  end\nend\n");
  EXPECT_EQ(Run("var f: TForm;\nvar m: TMultiEdit;\nf := LoadForm('" + AFile.string() +
                "', nil);\nm := TMultiEdit(f.FindComponent('Zahl'));\nPrintLn(m.Text);\n"
                "m.Text := '1';\nPrintLn(m.Text);\nPrintLn(TMultiEdit(f.FindComponent('Frei')).Text);\nf.Free;\n"),
            "00FF\n0001\nabc\n");
}
