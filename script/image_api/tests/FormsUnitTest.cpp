// The unit "QHVCL" through compiled scripts: forms loaded from form files
// with their events block, saved in both forms, and the event loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ports/DialogPort.h"
#include "platform/testing/TestSupport.h"
#include "script/engine/vsHostProgram.h"
#include "script/image_api/VCLComponent.h"
#include "script/image_api/VCLFormText.h"
#include "script/image_api/VCLNative.h"
#include "script/image_api/vsQHVCLLibModule.h"

using namespace vindral;
using namespace vindral::vcl;
namespace fs = std::filesystem;
namespace vt = vindral::testing;

namespace {

// Stands in for the dialogs while a test runs, so a message the script code raises ends up in a
// list instead of waiting for a user. The fixture installs it in SetUp, and tests compare Shown
// with the exact messages they expect.
class TRecordingPort : public TDialogPort {
 public:
  // Joins kind, caption and text with bars, so one string comparison covers all three. Kinds other
  // than Error are lumped together as Other. An undefined event function, for instance, leaves
  // "Error|Fehler|Ereignisfunktion Fehlt ist nicht definiert!".
  bool Show(TDialogKind AKind, const std::string& ACaption, const std::string& AText) override {
    Shown.push_back((AKind == TDialogKind::Error ? "Error|" : "Other|") + ACaption + "|" + AText);
    return false;
  }
  // Answers as if the user had cancelled; the text passed by reference stays as it was.
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  std::vector<std::string> Shown;
};

// Gives each test its own script component with the library attached and a recording dialog port.
// The port and the quit request are reached through free functions and outlive a single fixture,
// so TearDown has to put both back.
class FormsUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    FLib.SetScript(&FScript);
    SetDialogPort(&FPort);
  }
  void TearDown() override {
    // A quit request that stayed set would end the next test's EventLoop at once, as the script's
    // second EventLoop shows in the quit test below.
    ClearApplicationQuitRequest();
    // The port is a member of this fixture, so the global pointer to it must be cleared before the
    // fixture is destroyed.
    SetDialogPort(nullptr);
    FLib.SetScript(nullptr);
  }

  // The output and messages of a script's main block.
  std::string Run(const std::string& AText) {
    // P lives only inside this call. Forms the script leaves open are therefore closed by the time
    // Run returns, which the tests on visible windows depend on.
    TvsProgram P = TvsProgram::Compile(FScript, AText);
    // A script that does not compile is not executed; its messages are returned in place of
    // output, so a failed comparison shows the reason.
    if (!P.HasErrors()) P.Execute();
    std::string AOut = P.ResultText() + P.MsgsText();
    // Carriage returns are dropped so that expected texts can be written with plain line feeds.
    AOut.erase(std::remove(AOut.begin(), AOut.end(), '\r'), AOut.end());
    return AOut;
  }

  // Writes the bytes unchanged into the test folder and returns the full path, ready to be put
  // into a script with Quoted. Nothing is converted, which the encoding and binary tests need.
  std::string File(const std::string& AName, const std::string& AContent) {
    const fs::path P = vt::TestFolder() / AName;
    vt::WriteFileBytes(P, AContent);
    return P.string();
  }

  // Declared before FLib and so destroyed after it; TearDown has already separated the two by
  // then.
  TvsScriptComponent FScript;
  TvsQHVCLLib FLib;
  TRecordingPort FPort;
};

// A form with three children, hence the ComponentCount of 3 in the first test. The caption mixes
// quoted text with character codes: 'Gr'#246#223'e: Test' has to load as "Größe: Test".
const char* const kForm =
    "object Fenster: TForm\n"
    "  Left = 100\n  Top = 80\n  Width = 320\n  Height = 160\n  Caption = 'Gr'#246#223'e: Test'\n"
    "  object Anzeige: TLabel\n    Left = 16\n    Top = 16\n    Width = 200\n    Height = 20\n"
    "    Caption = 'wartet'\n  end\n"
    "  object Eingabe: TEdit\n    Left = 16\n    Top = 44\n    Width = 200\n    Height = 24\n    Text = 'abc'\n  end\n"
    "  object Knopf: TButton\n    Left = 16\n    Top = 80\n    Width = 120\n    Height = 28\n"
    "    Caption = 'Los'\n    ModalResult = 1\n  end\n"
    "end\n";

// Shows the accepted spellings side by side: a quoted function name with an argument list, and a
// bare name. The last entry names a component the form does not have; it is passed over without a
// message, even though no function X exists either.
const char* const kEvents =
    "{ EVENTS\nKnopf.OnClick = 'Geklickt'(Sender)\nFenster.OnShow=Gezeigt\nnirgends.OnClick=X\n}\n";

// Declarations only, so that a test can append its main block directly. Geklickt starts at the
// sender and finds the label by name, writes "geklickt " plus the button's caption into it, then
// calls EventCancel, which ends a running EventLoop. It is a std::string so that literals can be
// added with +.
const std::string kHandlers =
    "var f: TForm;\n"
    "procedure Geklickt(Sender: TObject);\nbegin\n"
    "  TLabel(TButton(Sender).GlobalFindComponent('Anzeige')).Caption := 'geklickt ' + TButton(Sender).Caption;\n"
    "  EventCancel;\nend;\n"
    "procedure Gezeigt(Sender: TObject);\nbegin\n  PrintLn('gezeigt');\nend;\n";

// Makes a script string literal of a path. S is inserted as it stands, so it must not contain a
// single quote itself.
std::string Quoted(const std::string& S) {
  return "'" + S + "'";
}

}  // namespace

TEST_F(FormsUnit, LoadsATextFormWithItsEventsBlock) {
  const std::string AName = File("f.dfm", std::string(kForm) + kEvents);
  // FindComponent finds Knopf under 'knopf', so child names are matched without regard to case.
  // OnClick reads back as the bare name Geklickt, without the quotes and argument list of the
  // file. The form is never shown, so "gezeigt" must not appear, while Click runs the handler
  // directly and changes the label to "geklickt Los".
  EXPECT_EQ(Run(kHandlers + "f := LoadForm(" + Quoted(AName) +
                ", nil);\n"
                "PrintLn(f.Caption);\nPrintLn(f.Name);\nPrintLn(f.ComponentCount);\n"
                "PrintLn(TButton(f.FindComponent('knopf')).OnClick);\nPrintLn(f.OnShow);\n"
                "PrintLn(TEdit(f.FindComponent('Eingabe')).Text);\n"
                "TButton(f.FindComponent('Knopf')).Click;\n"
                "PrintLn(TLabel(f.FindComponent('Anzeige')).Caption);\n"
                "PrintLn(TButton(f.FindComponent('Knopf')).Owner = f);\n"
                "PrintLn(mrOk);\nPrintLn(mrNo);\n"),
            "Größe: Test\nFenster\n3\nGeklickt\nGezeigt\nabc\ngeklickt Los\nTrue\n1\n7\n");
  // The entry for the component "nirgends" must not have raised a dialog.
  EXPECT_TRUE(FPort.Shown.empty());
}

TEST_F(FormsUnit, AnUnknownEventFunctionIsReportedAndStopsLoadForm) {
  // The block binds Knopf.OnClick to Fehlt, a name that kHandlers does not declare. Here the
  // component exists, unlike in the last entry of kEvents, so the missing function counts as an
  // error.
  const std::string AName = File("f.dfm", std::string(kForm) + "{ EVENTS\nKnopf.OnClick=Fehlt\n}\n");
  const std::string AOut = Run(kHandlers + "f := LoadForm(" + Quoted(AName) + ", nil);\nPrintLn('weiter');\n");
  // PrintLn comes straight after LoadForm, so a missing "weiter" proves that the script did not go
  // on.
  EXPECT_EQ(AOut.find("weiter"), std::string::npos) << AOut;
  EXPECT_EQ(FPort.Shown, std::vector<std::string>{"Error|Fehler|Ereignisfunktion Fehlt ist nicht definiert!"});
}

TEST_F(FormsUnit, TheFormItselfMatchesOnlyInTheSameCase) {
  const std::string AName =
      File("f.dfm", std::string(kForm) + "{ EVENTS\nfenster.OnShow=Gezeigt\nKNOPF.OnClick=Geklickt\n}\n");
  // "fenster" differs from the root's name Fenster in case, so its entry is ignored and OnShow
  // stays empty; the brackets make the empty text visible. "KNOPF" still reaches the child Knopf,
  // as children are matched without regard to case.
  EXPECT_EQ(Run(kHandlers + "f := LoadForm(" + Quoted(AName) +
                ", nil);\nPrintLn('[' + f.OnShow + ']');\n"
                "PrintLn(TButton(f.FindComponent('Knopf')).OnClick);\n"),
            "[]\nGeklickt\n");
}

TEST_F(FormsUnit, FilesThatAreNoFormsGiveNil) {
  const std::string AMissing = (vt::TestFolder() / "fehlt.dfm").string();
  const std::string AGarbage = File("g.dfm", "kein Formular");
  // Well-formed text whose inner object has a class that cannot be created; one such child makes
  // the whole load give nil.
  const std::string AUnknown = File("u.dfm", "object F: TForm\n  object X: TNirgends\n  end\nend\n");
  // The explicit length keeps the embedded zero bytes, which would otherwise end the string early.
  // It counts 10 bytes up to TPF0, 4 for TPF0, 6 for the length byte and TForm, and 1 for the
  // literal's closing zero: 21 in all, so the data breaks off just after the class name.
  const std::string ATruncated =
      File("t.dfm", std::string("\xff\x0a\x00\x00\x30\x10\x10\x00\x00\x00TPF0\x05TForm", 21));
  EXPECT_EQ(Run("var f: TForm;\n"
                "f := LoadForm(" +
                Quoted(AMissing) +
                ", nil);\nPrintLn(f = nil);\n"
                "f := LoadForm(" +
                Quoted(AGarbage) +
                ", nil);\nPrintLn(f = nil);\n"
                "f := LoadForm(" +
                Quoted(AUnknown) +
                ", nil);\nPrintLn(f = nil);\n"
                "f := LoadForm(" +
                Quoted(ATruncated) + ", nil);\nPrintLn(f = nil);\n"),
            "True\nTrue\nTrue\nTrue\n");
}

TEST_F(FormsUnit, SavedFormsLoadBackWithEveryPropertyAndNoEvents) {
  const std::string AName = File("f.dfm", std::string(kForm) + kEvents);
  const std::string ABinary = (vt::TestFolder() / "f.res").string();
  const std::string AText = (vt::TestFolder() / "f.txt").string();
  const std::string ASecond = (vt::TestFolder() / "g.txt").string();
  // Text and Align are changed after loading, so the files must carry the current state and not a
  // copy of the source. The trace of g and h shows 'neu' and alRight kept, but "[]" for OnClick
  // and OnShow, as events are not saved. SaveForm with nil returns False and must leave ASecond
  // alone, because that file is compared afterwards.
  EXPECT_EQ(Run(kHandlers +
                "var g, h: TForm;\n"
                "f := LoadForm(" +
                Quoted(AName) +
                ", nil);\n"
                "TEdit(f.FindComponent('Eingabe')).Text := 'neu';\nf.Align := alRight;\n"
                "PrintLn(SaveForm(f, " +
                Quoted(ABinary) +
                ", False));\n"
                "PrintLn(SaveForm(f, " +
                Quoted(AText) +
                ", True));\n"
                "g := LoadForm(" +
                Quoted(ABinary) +
                ", nil);\n"
                "PrintLn(g.Caption);\nPrintLn(g.Left);\nPrintLn(g.Align = alRight);\n"
                "PrintLn(TEdit(g.FindComponent('Eingabe')).Text);\n"
                "PrintLn('[' + TButton(g.FindComponent('Knopf')).OnClick + ']');\n"
                "PrintLn(TButton(g.FindComponent('Knopf')).ModalResult);\n"
                "PrintLn(SaveForm(g, " +
                Quoted(ASecond) +
                ", True));\n"
                "h := LoadForm(" +
                Quoted(AText) +
                ", nil);\n"
                "PrintLn('[' + h.OnShow + ']');\n"
                "PrintLn(SaveForm(nil, " +
                Quoted(ASecond) + ", True));\n"),
            "True\nTrue\nGröße: Test\n100\nTrue\nneu\n[]\n1\nTrue\n[]\nFalse\n");
  // The binary file is a form resource; loaded and saved as text it gives
  // the text saved from the original.
  EXPECT_EQ(vt::ReadFileBytes(ABinary).substr(0, 3), std::string("\xff\x0a\x00", 3));
  EXPECT_EQ(vt::ReadFileBytes(ASecond), vt::ReadFileBytes(AText));
  // rfind with start position 0 can only match at the very beginning, so this is a prefix test.
  EXPECT_EQ(vt::ReadFileBytes(AText).rfind("object Fenster: TForm\n", 0), 0u) << vt::ReadFileBytes(AText);
  // A file that cannot be created is a run-time error.
  const std::string AOut =
      Run(kHandlers + "f := LoadForm(" + Quoted(AName) +
          ", nil);\n"
          "SaveForm(f, " +
          Quoted((vt::TestFolder() / "nirgends" / "x.dfm").string()) + ", True);\nPrintLn('weiter');\n");
  // The folder "nirgends" was never created, so the file cannot be either. The message arrives in
  // the script's output, not as a C++ exception.
  EXPECT_NE(AOut.find("kann nicht erstellt werden"), std::string::npos) << AOut;
  // The error ends the script before its last PrintLn.
  EXPECT_EQ(AOut.find("weiter"), std::string::npos);
}

TEST_F(FormsUnit, AnOwnerThatIsNoComponentIsRefused) {
  const std::string AName = File("f.dfm", kForm);
  // A component-typed script object over a native that is no component.
  RegisterVCLMethodEx(
      &TComponent::staticMetaObject, "MakePlain",
      [](const TVCLMethodResponseObj&, TProgramInfo&, TExternalObject& AExternal) {
        // The script sees a value of type TComponent, so the call compiles and only a check of the
        // native object behind it can refuse the owner. The constructor has to be registered
        // before Run, which compiles the script that uses it.
        AExternal = OwnNative(new TObject);
      },
      {}, "", 0, vmkConstructor);
  const std::string AOut =
      Run("var f: TForm;\nvar c: TComponent;\nc := TComponent.MakePlain;\n"
          "try\n  f := LoadForm(" +
          Quoted(AName) +
          ", c);\n"
          "except\n  on E: Exception do PrintLn(E.Message);\nend;\n");
  // The script's own except block prints the message, so the refusal is an exception that scripts
  // can catch.
  EXPECT_NE(AOut.find("Fehler bei Owner"), std::string::npos) << AOut;
}

// A script object over a native object of another kind than the bridge's
// (an image, a string list of the script library) is no component either.
TEST_F(FormsUnit, AnOwnerOfAnotherKindOfNativeIsRefused) {
  const std::string AName = File("f.dfm", kForm);
  RegisterVCLMethodEx(
      &TComponent::staticMetaObject, "MakeForeign",
      [](const TVCLMethodResponseObj&, TProgramInfo&, TExternalObject& AExternal) {
        // The native here is a plain int and not even a TObject, so the owner check has to
        // establish the kind of object before it uses it as one. The value 7 plays no part.
        AExternal = TExternalObject::Owned(new int(7));
      },
      {}, "", 0, vmkConstructor);
  // Both ways of passing an owner are tried, LoadForm and a control's Create, and both give the
  // same message. The last line is the counter-check: with a real form as owner, Create succeeds
  // and Owner returns that form.
  EXPECT_EQ(Run("var f: TForm;\nvar c: TComponent;\nc := TComponent.MakeForeign;\n"
                "try\n  f := LoadForm(" +
                Quoted(AName) +
                ", c);\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;\n"
                "try\n  TLabel.Create(c);\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;\n"
                "f := LoadForm(" +
                Quoted(AName) + ", nil);\nPrintLn(TLabel.Create(f).Owner = f);\n"),
            "Fehler bei Owner\nFehler bei Owner\nTrue\n");
}

// The program asked to quit while the script waits: inside the program's
// own event loop (quit sends the quit event) and outside it (exit ends
// every loop of the thread).
TEST_F(FormsUnit, TheEventLoopEndsWhenTheApplicationIsAskedToQuit) {
  const std::string AName = File("f.dfm", kForm);
  // The second EventLoop checks that the request to quit persists: it has to return immediately,
  // which "sofort" proves. No second quit is sent, so a loop that forgot the first would go on
  // waiting.
  const std::string AScript = "var f: TForm;\nf := LoadForm(" + Quoted(AName) +
                              ", nil);\nf.Show;\nEventLoop;\nPrintLn('Ende');\nEventLoop;\nPrintLn('sofort');\n";
  for (const bool AInsideExec : {true, false}) {
    SCOPED_TRACE(AInsideExec ? "quit inside exec" : "exit");
    // The first pass leaves the request set, and the second would then end its loop before its own
    // timer had fired.
    ClearApplicationQuitRequest();
    std::string AOut;
    qint64 AElapsed = 0;
    // The time is taken around the script alone, so in the first case the outer exec does not
    // count.
    const auto ARun = [&] {
      QElapsedTimer AClock;
      AClock.start();
      AOut = Run(AScript);
      AElapsed = AClock.elapsed();
    };
    if (AInsideExec) {
      // Armed before the script starts, this fires about 200 ms later, when the script is waiting
      // in its EventLoop nested inside exec.
      QTimer::singleShot(200, qApp, [] { QCoreApplication::quit(); });
      // A zero delay starts the script as soon as exec is running, which puts its loop inside the
      // program's own. The captured locals stay valid because exec returns within this block.
      QTimer::singleShot(0, qApp, [&] {
        ARun();
        // The script has finished, so the outer loop is ended with 0; the watchdog uses 1, and the
        // result of exec tells the two apart.
        QCoreApplication::exit(0);
      });
      // A watchdog in case the quit is not seen.
      QTimer AWatchdog;
      AWatchdog.setSingleShot(true);
      QObject::connect(&AWatchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
      AWatchdog.start(5000);
      EXPECT_EQ(QCoreApplication::exec(), 0);
    } else {
      // No exec is running in this case, so the script's own loop is the one that handles the
      // timer and is ended by exit.
      QTimer::singleShot(200, qApp, [] { QCoreApplication::exit(0); });
      ARun();
    }
    EXPECT_EQ(AOut, "Ende\nsofort\n");
    // The quit comes after 200 ms, so one second leaves room for a slow machine and is still far
    // below the watchdog's 5000 ms.
    EXPECT_LT(AElapsed, 1000);
    EXPECT_TRUE(ApplicationQuitRequested());
    // The run's end closed the script's form.
    for (QWidget* W : QApplication::topLevelWidgets()) EXPECT_FALSE(W->isVisible());
  }
}

TEST_F(FormsUnit, TheEventLoopEndsWhenTheProgramsWindowIsClosed) {
  // The program's main window, disabled while the script runs.
  QWidget AMain;
  AMain.setWindowTitle("Vindral");
  AMain.show();
  AMain.setEnabled(false);
  const std::string AName = File("f.dfm", kForm);
  // With AMain as its context the timer cannot fire after the window is destroyed. The script's
  // form is still open at that moment, so it must be the closing of the main window that ends the
  // loop.
  QTimer::singleShot(200, &AMain, [&AMain] { AMain.close(); });
  QElapsedTimer AClock;
  AClock.start();
  EXPECT_EQ(Run("var f: TForm;\nf := LoadForm(" + Quoted(AName) + ", nil);\nf.Show;\nEventLoop;\nPrintLn('Ende');\n"),
            "Ende\n");
  EXPECT_LT(AClock.elapsed(), 1000);
  // Covers both windows: the main window closed by the timer and the form that went away with the
  // script's program.
  for (QWidget* W : QApplication::topLevelWidgets()) EXPECT_FALSE(W->isVisible()) << W->windowTitle().toStdString();
}

TEST_F(FormsUnit, TheEventLoopEndsWhenItsFormIsGone) {
  const std::string AName = File("f.dfm", kForm);
  // deleteLater removes the form without closing it first. The deletion is carried out by the
  // script's own event loop once this callback has returned, so the loop loses its window while it
  // is waiting. The script must still reach "Ende" and end normally although its form's widget is
  // gone.
  QTimer::singleShot(150, qApp, [] {
    for (QWidget* W : QApplication::topLevelWidgets())
      if (W->isVisible()) W->deleteLater();
  });
  QElapsedTimer AClock;
  AClock.start();
  EXPECT_EQ(Run("var f: TForm;\nf := LoadForm(" + Quoted(AName) + ", nil);\nf.Show;\nEventLoop;\nPrintLn('Ende');\n"),
            "Ende\n");
  EXPECT_LT(AClock.elapsed(), 1000);
}

// Shown on a real screen (run under Xvfb by the test "forms_on_xvfb"), the
// user's click on the form's button runs the bound function, which changes
// the label and ends the loop.
TEST_F(FormsUnit, AClickOnTheShownFormEndsTheEventLoop) {
  const std::string AName = File("f.dfm", std::string(kForm) + kEvents);
  // The screenshots go to the build folder, where they can be looked at after the run.
  const fs::path AShots = fs::path(VINDRAL_BINARY_DIR) / "forms-shots";
  fs::create_directories(AShots);
  bool AClicked = false;
  // The delay lets the form appear and the script enter EventLoop before the click. Windows that
  // are hidden or have no push button are passed over.
  QTimer::singleShot(300, qApp, [&] {
    for (QWidget* W : QApplication::topLevelWidgets()) {
      if (!W->isVisible()) continue;
      QPushButton* B = W->findChild<QPushButton*>();
      if (!B) continue;
      W->grab().save(QString::fromStdString((AShots / "before-click.png").string()));
      // mouseClick delivers press and release before it returns, so the handler has already
      // changed the label when the second picture is taken.
      QTest::mouseClick(B, Qt::LeftButton);
      AClicked = true;
      W->grab().save(QString::fromStdString((AShots / "after-click.png").string()));
    }
  });
  // "gezeigt" comes from OnShow during f.Show. The click then runs Geklickt, whose EventCancel
  // ends the loop, and the label is read while the form still exists.
  EXPECT_EQ(Run(kHandlers + "f := LoadForm(" + Quoted(AName) +
                ", nil);\nf.Show;\nEventLoop;\n"
                "PrintLn(TLabel(f.FindComponent('Anzeige')).Caption);\n"),
            "gezeigt\ngeklickt Los\n");
  EXPECT_TRUE(AClicked);
}

TEST_F(FormsUnit, ABinaryResourceTakesAnEventsBlockToo) {
  const std::string AText = File("a.dfm", std::string(kForm));
  const std::string ABinary = (vt::TestFolder() / "a.res").string();
  // An assertion, because the rest of the test builds on the file written here.
  ASSERT_EQ(Run("var f: TForm;\nf := LoadForm(" + Quoted(AText) + ", nil);\nPrintLn(SaveForm(f, " + Quoted(ABinary) +
                ", False));\n"),
            "True\n");
  // The block is plain text placed directly behind the binary data. It uses CR LF line ends, where
  // kEvents has bare line feeds, so both kinds are covered. The old content is read completely
  // before the file is rewritten.
  vt::WriteFileBytes(ABinary, vt::ReadFileBytes(ABinary) + "{ EVENTS\r\nKnopf.OnClick=Geklickt\r\n}\r\n");
  EXPECT_EQ(Run(kHandlers + "f := LoadForm(" + Quoted(ABinary) +
                ", nil);\n"
                "PrintLn(TButton(f.FindComponent('Knopf')).OnClick);\n"),
            "Geklickt\n");
}

TEST_F(FormsUnit, FormFilesAreWindows1252UnlessTheyAreUtf8) {
  // The root's class in the file is the designer's own; it loads as TForm.
  const std::string AAnsi = File("ansi.dfm",
                                 "object Form1: TForm1\n  Caption = 'Gr\xf6\xdf"
                                 "e \x80'\nend\n");
  // The literal is split before "e" because a hex escape takes every hex digit that follows, and
  // "\x9fe" would be read as one escape. The same holds for the first file.
  const std::string AUtf8 = File("utf8.dfm",
                                 "object Form1: TForm1\n  Caption = 'Gr\xc3\xb6\xc3\x9f"
                                 "e \xe2\x82\xac'\nend\n");
  // Plain ASCII bytes, but the codes are still read as Windows-1252: #128 has to become the euro
  // sign, not the Unicode control character with that number.
  const std::string ACodes = File("codes.dfm", "object Form1: TForm1\n  Caption = 'Gr'#246#223'e '#128\nend\n");
  EXPECT_EQ(Run("var f: TForm;\nf := LoadForm(" + Quoted(AAnsi) +
                ", nil);\nPrintLn(f.Caption);\n"
                "f := LoadForm(" +
                Quoted(AUtf8) +
                ", nil);\nPrintLn(f.Caption);\n"
                "f := LoadForm(" +
                Quoted(ACodes) + ", nil);\nPrintLn(f.Caption + ' ' + f.ClassName);\n"),
            "Größe €\nGröße €\nGröße € TForm\n");
}

TEST_F(FormsUnit, TheFormsUnitsBridgeMembers) {
  const std::string AName = File("f.dfm", kForm);
  // GlobalFindComponent called on the button reaches its sibling 'eingabe' in any case, and gives
  // nil for an unknown name. SetFocus is called twice: before f.Show it raises a VCLException,
  // since the window is not visible yet, and after it the same call succeeds. The handles must be
  // nonzero and differ between form and button.
  const std::string AOut =
      Run("var f: TForm;\nvar b: TButton;\nf := LoadForm(" + Quoted(AName) +
          ", nil);\n"
          "b := TButton(f.FindComponent('Knopf'));\n"
          "PrintLn(b.GlobalFindComponent('eingabe') = f.FindComponent('Eingabe'));\n"
          "PrintLn(f.GlobalFindComponent('Nirgends') = nil);\n"
          "PrintLn(b.Owner = f);\nPrintLn(f.Owner = nil);\n"
          "b.Align := alBottom;\nPrintLn(b.Align = alBottom);\n"
          "try\n  b.SetFocus;\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;\n"
          "f.Show;\nb.Refresh;\nb.SetFocus;\nPrintLn(b.Handle <> 0);\nPrintLn(f.Handle <> b.Handle);\n");
  EXPECT_EQ(AOut,
            "True\nTrue\nTrue\nTrue\nTrue\nEin deaktiviertes oder unsichtbares Fenster kann nicht den Fokus erhalten\n"
            "True\nTrue\n");
}

// Every control class scripts may create, with properties away from their
// defaults: read from a text form file, saved as a binary form resource and
// loaded again, it saves to the same text.
TEST_F(FormsUnit, EveryControlRoundTripsThroughABinaryFormFile) {
  // The controls have distinct odd Left values, so a value that moved to another control would
  // show in the saved text. P sits inside GB to test nesting, and T is a component without a
  // position.
  const std::string ASource =
      File("all.dfm",
           "object Alles: TForm\n  Caption = 'Alle Steuerelemente'\n  Width = 640\n"
           "  object L: TLabel\n    Left = 1\n    Caption = 'Beschriftung'\n  end\n"
           "  object E: TEdit\n    Left = 3\n    MaxLength = 9\n    Text = 'Text'\n  end\n"
           "  object M: TMultiEdit\n    Left = 5\n    Decimals = 3\n  end\n"
           "  object MM: TMemo\n    Left = 7\n    Lines.Strings = (\n      'eins'\n      'zwei')\n  end\n"
           "  object B: TButton\n    Left = 9\n    Caption = 'Knopf'\n    ModalResult = 1\n  end\n"
           "  object CB: TCheckBox\n    Left = 11\n    Checked = True\n  end\n"
           "  object RB: TRadioButton\n    Left = 13\n    Caption = 'Wahl'\n  end\n"
           "  object LB: TListBox\n    Left = 15\n    Items.Strings = (\n      'a'\n      'b')\n  end\n"
           "  object CO: TComboBox\n    Left = 17\n    Items.Strings = (\n      'x')\n  end\n"
           "  object GB: TGroupBox\n    Left = 19\n    Caption = 'Gruppe'\n"
           "    object P: TPanel\n      Left = 23\n      Caption = 'Tafel'\n    end\n  end\n"
           "  object RG: TRadioGroup\n    Left = 21\n    Items.Strings = (\n      'r1'\n      'r2')\n"
           "    ItemIndex = 1\n  end\n"
           "  object ME: TMaskEdit\n    Left = 25\n    EditMask = '000;1;_'\n  end\n"
           "  object SG: TStringGrid\n    Left = 27\n    ColCount = 7\n  end\n"
           "  object IM: TImage\n    Left = 29\n    Stretch = True\n  end\n"
           "  object CL: TCheckListBox\n    Left = 31\n    Items.Strings = (\n      'c')\n  end\n"
           "  object PB: TProgressBar\n    Left = 33\n    Position = 40\n  end\n"
           "  object TB: TTrackBar\n    Left = 35\n    Max = 20\n  end\n"
           "  object T: TTimer\n    Enabled = False\n    Interval = 250\n  end\n"
           "end\n");
  const std::string ABinary = (vt::TestFolder() / "all.res").string();
  const std::string AFirst = (vt::TestFolder() / "first.dfm").string();
  const std::string ASecond = (vt::TestFolder() / "second.dfm").string();
  // The count of 19 includes P: the form owns it although its parent is the group box. The same
  // count after the binary load shows that nothing was lost, and ItemIndex 1 that the radio
  // group's choice is kept together with its items.
  EXPECT_EQ(Run("var f, g: TForm;\nf := LoadForm(" + Quoted(ASource) +
                ", nil);\nPrintLn(f.ComponentCount);\n"
                "PrintLn(TComponent(TPanel(f.FindComponent('P')).Parent) = f.FindComponent('GB'));\n"
                "PrintLn(SaveForm(f, " +
                Quoted(ABinary) +
                ", False));\n"
                "PrintLn(SaveForm(f, " +
                Quoted(AFirst) +
                ", True));\n"
                "g := LoadForm(" +
                Quoted(ABinary) +
                ", nil);\nPrintLn(g.ComponentCount);\n"
                "PrintLn(TRadioGroup(g.FindComponent('RG')).ItemIndex);\n"
                "PrintLn(SaveForm(g, " +
                Quoted(ASecond) + ", True));\n"),
            "19\nTrue\nTrue\nTrue\n19\n1\nTrue\n");
  const std::string AText = vt::ReadFileBytes(AFirst);
  EXPECT_EQ(vt::ReadFileBytes(ASecond), AText);
  // Equal files alone would not reveal a property missing from both, so values from the source are
  // looked up as well. The four spaces before "object P" show that the panel is still written one
  // level inside GB.
  for (const char* AWanted :
       {"object MM: TMemo", "Lines.Strings = (", "'zwei'", "ModalResult = 1", "Checked = True", "EditMask = '000;1;_'",
        "ColCount = 7", "Interval = 250", "Stretch = True", "Position = 40", "ItemIndex = 1", "Decimals = 3",
        "    object P: TPanel", "object T: TTimer"})
    EXPECT_NE(AText.find(AWanted), std::string::npos) << AWanted << "\n" << AText;
}

// A picture in a form file is the graphic's class name and its data; the
// bitmap comes from ImageMagick and what we write opens there again.
TEST_F(FormsUnit, PicturesTravelAsBitmapData) {
  const std::string AMagick = vt::ToolPath("convert");
  const std::string AIdentify = vt::ToolPath("identify");
  if (AMagick.empty() || AIdentify.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  const fs::path ABmp = vt::TestFolder() / "rot.bmp";
  // The prefix "bmp3:" selects the format variant regardless of the file name. The unequal sides,
  // 5 by 3, reveal swapped width and height.
  ASSERT_EQ(vt::RunProcess({AMagick, "-size", "5x3", "xc:red", "bmp3:" + ABmp.string()}).ExitCode, 0);
  const std::string ABytes = vt::ReadFileBytes(ABmp);
  // The length byte 7 and the seven letters of the class name make 8 bytes.
  std::string AData = std::string("\x07TBitmap", 8);
  // The size follows in four bytes, lowest first; 300 bytes, or 0x12C, would give 2C 01 00 00.
  // Name and size together form a header of 12 bytes in front of the bitmap.
  for (int K = 0; K < 4; ++K) AData += char((ABytes.size() >> (8 * K)) & 0xFF);
  AData += ABytes;
  std::string AHex;
  for (char C : AData) {
    static const char kHex[] = "0123456789ABCDEF";
    // The cast matters because char may be signed: a byte above 0x7F would otherwise give a
    // negative index. 'T', 0x54, becomes "54".
    AHex += kHex[uint8_t(C) >> 4];
    AHex += kHex[uint8_t(C) & 15];
  }
  const std::string AName =
      File("bild.dfm", "object F: TForm\n  object IM: TImage\n    Picture.Data = {" + AHex + "}\n  end\nend\n");
  const std::string ASaved = (vt::TestFolder() / "bild2.dfm").string();
  EXPECT_EQ(Run("var f, g: TForm;\nf := LoadForm(" + Quoted(AName) +
                ", nil);\n"
                "PrintLn(TImage(f.FindComponent('IM')).Picture.Width);\n"
                "PrintLn(SaveForm(f, " +
                Quoted(ASaved) +
                ", True));\n"
                "g := LoadForm(" +
                Quoted(ASaved) +
                ", nil);\n"
                "PrintLn(TImage(g.FindComponent('IM')).Picture.Height);\n"),
            "5\nTrue\n3\n");
  size_t APos = 0;
  const TFormObject ATree = ReadTextForm(vt::ReadFileBytes(ASaved), APos);
  ASSERT_EQ(ATree.Children.size(), 1u);
  // Exactly one property is expected, so the image control's defaults must not be written, and
  // index 0 below is certain to be the picture.
  ASSERT_EQ(ATree.Children[0].Props.size(), 1u);
  const std::string& AWritten = ATree.Children[0].Props[0].Value.Bytes;
  // More than the 12 header bytes, so that bitmap data is left after the cut.
  ASSERT_GT(AWritten.size(), 12u);
  EXPECT_EQ(AWritten.substr(0, 8), std::string("\x07TBitmap", 8));
  // Cutting off the 12 bytes leaves a bare bitmap file, which a foreign program can judge.
  vt::WriteFileBytes(vt::TestFolder() / "aus.bmp", AWritten.substr(12));
  const vt::ProcessResult R =
      vt::RunProcess({AIdentify, "-format", "%w,%h,%[pixel:p{0,0}]", (vt::TestFolder() / "aus.bmp").string()});
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  EXPECT_EQ(R.Output, "5,3,srgb(255,0,0)");
}

// A form as the windowing library's designer writes it, with the
// properties every designed form carries.
TEST_F(FormsUnit, LoadsAFormAsTheDesignerWritesIt) {
  const std::string AName = File("unit1.dfm",
                                 "object Form1: TForm1\r\n  Left = 192\r\n  Top = 114\r\n  Width = 400\r\n"
                                 "  Height = 300\r\n  Caption = 'Form1'\r\n  Color = clBtnFace\r\n"
                                 "  Font.Charset = DEFAULT_CHARSET\r\n  Font.Color = clWindowText\r\n"
                                 "  Font.Height = -11\r\n  Font.Name = 'MS Sans Serif'\r\n  Font.Style = []\r\n"
                                 "  OldCreateOrder = False\r\n  PixelsPerInch = 96\r\n  TextHeight = 13\r\n"
                                 "  object Button1: TButton\r\n    Left = 8\r\n    Top = 8\r\n    Width = 75\r\n"
                                 "    Height = 25\r\n    Caption = 'Button1'\r\n    TabOrder = 0\r\n  end\r\nend\r\n");
  // Properties such as OldCreateOrder and PixelsPerInch, the named constants and the empty set
  // must not make the load fail; caption and button size show that the rest was read.
  EXPECT_EQ(Run("var f: TForm;\nf := LoadForm(" + Quoted(AName) +
                ", nil);\nPrintLn(f.Name + ' ' + f.Caption);\n"
                "PrintLn(TButton(f.FindComponent('Button1')).Width);\n"),
            "Form1 Form1\n75\n");
}

// Fonts and pictures are copied when a script assigns one control's to
// another's, the only way a picture read from a form file reaches an image
// control the script made itself.
TEST_F(FormsUnit, AssignedFontsAndPicturesAreCopied) {
  // Two pixels by three of a bitmap, as the designer stores a picture.
  std::string AHex;
  // Drawn with Qt, so unlike the test above this one runs without ImageMagick.
  QImage AImage(2, 3, QImage::Format_RGB32);
  AImage.fill(Qt::blue);
  QByteArray ABytes;
  QBuffer ABuffer(&ABytes);
  ABuffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(AImage.save(&ABuffer, "BMP"));
  std::string AData = std::string("\x07TBitmap", 8);
  for (int K = 0; K < 4; ++K) AData += char((size_t(ABytes.size()) >> (8 * K)) & 0xFF);
  AData.append(ABytes.constData(), size_t(ABytes.size()));
  for (char C : AData) {
    static const char kHex[] = "0123456789ABCDEF";
    AHex += kHex[uint8_t(C) >> 4];
    AHex += kHex[uint8_t(C) & 15];
  }
  const std::string AName = File("bild.dfm", "object F: TForm\n  object IM: TImage\n    Picture.Data = {" + AHex +
                                                 "}\n  end\n  object L: TLabel\n    Font.Name = 'Arial'\n"
                                                 "    Font.Height = -20\n    Font.Style = [fsBold]\n  end\nend\n");
  // The assigned picture and font arrive with their values, and ParentFont turns False because the
  // label now has a font of its own. Assigning nil changes nothing: the name stays Arial and the
  // width stays 2.
  EXPECT_EQ(Run("var f: TForm;\nvar i: TImage;\nvar l: TLabel;\nf := LoadForm(" + Quoted(AName) +
                ", nil);\n"
                "i := TImage.Create(f);\ni.Picture := TImage(f.FindComponent('IM')).Picture;\n"
                "PrintLn(IntToStr(i.Picture.Width) + 'x' + IntToStr(i.Picture.Height));\n"
                "l := TLabel.Create(f);\nl.Font := TLabel(f.FindComponent('L')).Font;\n"
                "PrintLn(l.Font.Name + ' ' + IntToStr(l.Font.Height) + ' ' + l.Font.Style);\n"
                "PrintLn(l.ParentFont);\nl.Font := nil;\ni.Picture := nil;\nPrintLn(l.Font.Name);\n"
                "PrintLn(i.Picture.Width);\n"),
            "2x3\nArial -20 fsBold\nFalse\nArial\n2\n");
}

// A script that leads from one of its forms to the next (a wizard) goes on
// waiting: only the last of its windows closing ends the loop.
TEST_F(FormsUnit, TheEventLoopWaitsOnWhenOneFormLeadsToTheNext) {
  // t1 fires after 20 ms, hides f1 and shows f2 in the same handler, then starts t2, which needs
  // another 250 ms. A loop that ended with f1 would print "Ende" without "zwei" before it. Each
  // timer switches itself off so that it fires once, and EventCancel finally ends the wait.
  EXPECT_EQ(Run("var f1, f2: TForm;\nvar t1, t2: TTimer;\n"
                "procedure Weiter(Sender: TObject);\nbegin\n  t1.Enabled := False;\n  f1.Hide;\n  f2.Show;\n"
                "  t2.Enabled := True;\nend;\n"
                "procedure Fertig(Sender: TObject);\nbegin\n  t2.Enabled := False;\n  PrintLn('zwei');\n"
                "  EventCancel;\nend;\n"
                "f1 := TForm.Create(nil);\nf2 := TForm.Create(nil);\nt1 := TTimer.Create(f1);\nt1.Interval := 20;\n"
                "t1.OnTimer := 'Weiter';\nt2 := TTimer.Create(f2);\nt2.Enabled := False;\nt2.Interval := 250;\n"
                "t2.OnTimer := 'Fertig';\nf1.Show;\nEventLoop;\nPrintLn('Ende');\nf1.Free;\nf2.Free;\n"),
            "zwei\nEnde\n");
}
