// The run routine with a stand-in main window: which file and function run,
// what the editor shows after a failed compile, the boxes of the failures,
// the windows during a run and the start of the local debugger.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

#include "ScriptUiTestSupport.h"
#include "TestSupport.h"
#include "app/script_ui/ScriptEdit.h"
#include "app/script_ui/ScriptRun.h"
#include "app/script_ui/ScriptRunRules.h"
#include "app/script_ui/ScriptServices.h"
#include "foundation/remote/DebuggerLock.h"
#include "script/engine/vsHostProgram.h"
#include "script/image_api/VindralUnit.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using testing::TBoxAnswers;
using testing::TestFolder;
using testing::WriteFileBytes;

class ScriptRun : public ::testing::Test {
 protected:
  // Ties the parts together in order of need: the session is built on the window, the host points
  // at both, and the unit is then put into the session's script. Note comes from the unit itself,
  // while ParamStr, ParamCount and Vin_Quit reach the script through the function table.
  void SetUp() override {
    Main = std::make_unique<QWidget>();
    Main->resize(400, 300);
    Main->show();
    Session = std::make_unique<TScriptSession>(Main.get());
    Session->SetFileType("vis", "Vindral Image Script");
    Host.MainWindow = Main.get();
    Host.Port = Session.get();
    Host.Folder = TestFolder().string();
    Host.Events = &Events;
    Unit = std::make_unique<testing::TTestUnit>(&Host, &Notes);
    Unit->SetScript(&Session->Run().Script());
    Session->Run().ImageUnit().SetFunctionTable(Unit->Functions);
    // Records the program's path and reports success, so no process is started by these tests.
    Session->Run().OnStartDebugger = [this](const std::string& Program) {
      Started.push_back(Program);
      return true;
    };
  }
  // The unit goes before the session whose script it was given. Leaving this to the destructors
  // would also destroy Notes, declared last, while the unit's Note function still points at it.
  void TearDown() override {
    Unit.reset();
    Session.reset();
  }
  // Runs Function of File the way the main window's service does.
  void Run(const std::string& File, const std::string& Function = "Main") {
    // The first parameter is the program and the second the script, as on a command line, so
    // ParamStr(1) gives File.
    Host.Params = {(TestFolder() / "vindral").string(), File};
    MakeScriptServices().RunScript(Host, File, Function);
  }
  std::string Write(const std::string& Name, const std::string& Text) {
    const fs::path P = TestFolder() / Name;
    WriteFileBytes(P, Text);
    return P.string();
  }
  TScriptEdit& Edit() { return Session->Edit(); }
  // The compiler's messages the editor lists, for failure reports.
  std::string Listed() {
    std::string Out;
    for (int I = 0; I < Edit().Msgs->count(); ++I) Out += Edit().Msgs->item(I)->text().toStdString() + "\n";
    return Out;
  }

  std::unique_ptr<QWidget> Main;
  std::unique_ptr<TScriptSession> Session;
  testing::TFakeHost Host;
  std::unique_ptr<testing::TTestUnit> Unit;
  std::vector<std::string> Notes, Events, Started;
};

TEST(ScriptRunRules, TheSourceOfAScriptNameAndItsQuestions) {
  const struct {
    const char* Named;
    const char* Runs;
  } Cases[] = {{"/s/x.vis", "/s/x.vis"},
               {"/s/x.vsc", "/s/x.vis"},
               {"/s/x.VSC", "/s/x.vis"},
               // Already a script source: names are case-sensitive here, so
               // "X.vis" would be another file.
               {"/s/X.VIS", "/s/X.VIS"},
               {"/s/x", "/s/x.vis"},
               {"/s.d/x.tar.vis", "/s.d/x.tar.vis"},
               {"/s/x.txt", "/s/x.vis"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Named);
    EXPECT_EQ(ScriptSourceName(C.Named), C.Runs);
  }
  EXPECT_TRUE(SameScriptName("/s/demo.vis", "/s/demo.vis"));
  EXPECT_FALSE(SameScriptName("/S/Demo.VIS", "/s/demo.vis"));
  EXPECT_FALSE(SameScriptName("/s/demo.vis", "/s/demo2.vis"));
  EXPECT_EQ(MissingScriptText("/s/x.vis"), "Skriptdatei /s/x.vis ist nicht vorhanden!");
  EXPECT_EQ(RunScriptQuestionText("/s/x.vis"), "Script /s/x.vis ausführen?");
  EXPECT_TRUE(IsScriptFileName("/s/a.VSC"));
  EXPECT_FALSE(IsScriptFileName("/s/a.vis.png"));
}

TEST_F(ScriptRun, RunsOnlyTheNamedFunctionNeverTheMainBlock) {
  const std::string S = Write("demo.vis",
                              "procedure Main; begin Note('main'); end;\n"
                              "procedure Resize; begin Note('resize ' + ParamStr(1)); end;\n"
                              "Note('block');\n");
  Run(S);
  Run(S, "Resize");
  EXPECT_EQ(Listed(), "");
  // The second entry proves two things at once: Resize was called by name, and its ParamStr(1)
  // returned the file. "block" is absent although the main block stands in the same source.
  EXPECT_EQ(Notes, (std::vector<std::string>{"main", "resize " + S}));
  EXPECT_EQ(Edit().FileName(), S);
  EXPECT_EQ(Edit().windowTitle().toStdString(), "Script Editor - [" + S + "]");
  // The run loads the file into the editor but leaves its window hidden; it shows itself when the
  // compiler has messages.
  EXPECT_FALSE(Edit().isVisible());
}

TEST_F(ScriptRun, AnEncipheredNameRunsItsSourceAndParamStrKeepsTheNameAsGiven) {
  const std::string S = Write("x.vis", "procedure Main; begin Note(ParamStr(1)); end;\n");
  const std::string Vsc = (TestFolder() / "x.vsc").string();
  // No x.vsc is written to the folder: the run turns the name into x.vis before it opens anything,
  // while Params still holds the name given here.
  Run(Vsc);
  EXPECT_EQ(Notes, std::vector<std::string>{Vsc});
  EXPECT_EQ(Edit().FileName(), S);
}

TEST_F(ScriptRun, FailuresEndTheRunWithTheirBox) {
  const struct {
    const char* Name;
    const char* Source;  // null: no file
    const char* Function;
    const char* Box;  // what the box begins with
  } Cases[] = {
      {"missing.vsc", nullptr, "Main", "Skriptdatei "},
      {"nofunc.vis", "procedure Main; begin end;\n", "Resize", "Function/Method \"Resize\" not found"},
      {"notfunc.vis", "var Resize: Integer;\nprocedure Main; begin end;\n", "Resize", ".Func[] can't handle"},
      {"runtime.vis", "procedure Main; var a: array of Integer; begin Note('before'); a[3] := 1; end;\n", "Main",
       "Runtime Error: "},
      // The engine's text for any uncaught raise.
      {"raised.vis", "procedure Main; begin raise Exception.Create('selbst gemacht'); end;\n", "Main",
       "User defined exception!"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Without a source no file is written and just the path is passed on, which makes the missing
    // file of the first case.
    const std::string File = C.Source ? Write(C.Name, C.Source) : (TestFolder() / C.Name).string();
    TBoxAnswers Boxes;
    Run(File, C.Function);
    ASSERT_EQ(Boxes.Texts().size(), 1u);
    EXPECT_TRUE(Boxes.Texts()[0].startsWith(QString::fromUtf8(C.Box))) << Boxes.Texts()[0].toStdString();
    // Runtime errors stay out of the editor's message list.
    EXPECT_EQ(Edit().Msgs->count(), 0);
    // The window is disabled while a script runs, so a failure must enable it again or the user
    // would be locked out.
    EXPECT_TRUE(Main->isEnabled());
  }
  // Of all the cases only runtime.vis calls Note. Its array is empty, so a[3] fails after the call
  // has taken effect; what ran before an error isn't undone.
  EXPECT_EQ(Notes, std::vector<std::string>{"before"});
  // An unreadable file is read again at the next run, once it can be.
  if (getuid() != 0) {
    const std::string Locked = Write("locked.vis", "procedure Main; begin Note('unlocked'); end;\n");
    fs::permissions(Locked, fs::perms::none);
    {
      TBoxAnswers Boxes;
      Run(Locked);
      EXPECT_EQ(Boxes.Texts(), QStringList{QString::fromStdString("Datei " + Locked + " kann nicht geöffnet werden.")});
    }
    fs::permissions(Locked, fs::perms::owner_read | fs::perms::owner_write);
    // The editor must not count the failed load as done: if it kept the name with an empty text,
    // this run would find no Main.
    Run(Locked);
    EXPECT_EQ(Notes.back(), "unlocked");
  }
  {
    TBoxAnswers Boxes;
    Run((TestFolder() / "missing.vsc").string());
    // The box names x.vis style sources, not the name asked for: missing.vsc is reported as
    // missing.vis.
    EXPECT_EQ(Boxes.Texts(),
              QStringList{QString::fromStdString(MissingScriptText((TestFolder() / "missing.vis").string()))});
  }
}

TEST_F(ScriptRun, CompilerMessagesFillTheEditorAndNothingRuns) {
  // A warning alone is enough to stop the run.
  const std::string S = Write("warn.vis",
                              "type TA = class procedure P; virtual; end;\n"
                              "type TB = class(TA) procedure P; end;\n"
                              "procedure TA.P; begin end;\n"
                              "procedure TB.P; begin end;\n"
                              "procedure Main; begin Note('ran'); end;\n");
  TBoxAnswers Boxes;
  Run(S);
  EXPECT_TRUE(Notes.empty());
  EXPECT_TRUE(Boxes.Texts().isEmpty());
  ASSERT_EQ(Edit().Msgs->count(), 1);
  EXPECT_TRUE(Edit().Msgs->item(0)->text().startsWith(QStringLiteral("Warning: ")))
      << Edit().Msgs->item(0)->text().toStdString();
  // The editor was hidden until now; a compile that leaves messages opens it with the list showing
  // and one message highlighted, in place of a box.
  EXPECT_TRUE(Edit().isVisible());
  EXPECT_TRUE(Edit().Msgs->isVisible());
  EXPECT_NE(Edit().HighlightedMessage(), nullptr);
}

// When the file to run is already in the editor, No runs the changed text without saving it and
// Cancel runs nothing, so the two runs add one note. The text still counts as modified after both.
TEST_F(ScriptRun, TheEditorsUnsavedTextRunsWhenTheSaveIsDeclined) {
  const std::string S = Write("edit.vis", "procedure Main; begin Note('disk'); end;\n");
  Run(S);
  Edit().Source->selectAll();
  Edit().Source->insertPlainText(QStringLiteral("procedure Main; begin Note('editor'); end;"));
  ASSERT_TRUE(Edit().Modified());
  {
    TBoxAnswers Boxes({QMessageBox::No});
    Run(S);
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Script wurde geändert. Speichern?")});
  }
  {
    TBoxAnswers Boxes({QMessageBox::Cancel});
    Run(S);
  }
  EXPECT_EQ(Notes, (std::vector<std::string>{"disk", "editor"}));
  EXPECT_TRUE(Edit().Modified());
  // Another file replaces the editor's text once the question allows it.
  const std::string Other = Write("other.vis", "procedure Main; begin Note('other'); end;\n");
  {
    // Here No gives up the unsaved text: the other file is loaded over it, so the editor ends up
    // unmodified under the new name.
    TBoxAnswers Boxes({QMessageBox::No});
    Run(Other);
  }
  EXPECT_EQ(Notes.back(), "other");
  EXPECT_FALSE(Edit().Modified());
  EXPECT_EQ(Edit().FileName(), Other);
}

// File names differ by their case here: the editor's text of one is never
// run for the other.
TEST_F(ScriptRun, AScriptNamedLikeTheEditorsInAnotherCaseRunsItsOwnText) {
  // Needs a file system that tells the two names apart. If the run compared names without regard
  // to case, the second run would reuse the loaded text and note "upper" twice.
  const std::string Upper = Write("Case.vis", "procedure Main; begin Note('upper'); end;\n");
  const std::string Lower = Write("case.vis", "procedure Main; begin Note('lower'); end;\n");
  Run(Upper);
  Run(Lower);
  EXPECT_EQ(Notes, (std::vector<std::string>{"upper", "lower"}));
  EXPECT_EQ(Edit().FileName(), Lower);
}

TEST_F(ScriptRun, WindowsAreDisabledDuringTheRunAndAQuitClosesBeforeTheErrorBox) {
  bool EnabledDuringRun = true;
  TScriptRunHost* HostDuringRun = nullptr;
  // A second unit in the same script, whose function looks at the window and the session from
  // inside the run, where the test itself has no other way in.
  TvsUnit Probe("Probe");
  Probe.AddFunction("CheckWindows", {}, "", [&](TProgramInfo&) {
    EnabledDuringRun = Main->isEnabled();
    HostDuringRun = Session->Run().Host();
  });
  Probe.SetScript(&Session->Run().Script());
  // Vin_Quit only sets the host's flag, so the script goes on to the failing a[5]. The run then
  // has both a quit and an error to deal with.
  const std::string S =
      Write("quit.vis", "procedure Main; var a: array of Integer; begin CheckWindows; Vin_Quit; a[5] := 0; end;\n");
  TBoxAnswers Boxes;
  Run(S);
  EXPECT_EQ(Listed(), "");
  EXPECT_FALSE(EnabledDuringRun);
  EXPECT_EQ(HostDuringRun, &Host);
  // The session knows its host just for the length of a run; afterwards the pointer is cleared
  // again.
  EXPECT_EQ(Session->Run().Host(), nullptr);
  EXPECT_TRUE(Main->isEnabled());
  // CloseMainWindow clears the quit flag as it records "close", so a single entry means the
  // request was honoured once.
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0], "close");
  ASSERT_EQ(Boxes.Texts().size(), 1u);
  EXPECT_TRUE(Boxes.Texts()[0].startsWith(QStringLiteral("Runtime Error: ")));
  // Probe is local and dies before TearDown frees the session, so it has to leave the script
  // first.
  Probe.SetScript(nullptr);
}

TEST_F(ScriptRun, LocalDebuggingStartsTheDebuggerOnlyWhenNoneIsOpen) {
  // Nobody listens on the port: each run reports the refused connection.
  const std::string S = Write("dbg.vis", "procedure Main; begin Note('ran'); end;\n");
  // Without retries the refused connection is reported at once instead of delaying each of the
  // runs below.
  Session->Run().RemoteDebug().Port = 1;
  Session->Run().RemoteDebug().ConnectRetry = 0;
  Host.Debug.Active = true;
  {
    TBoxAnswers Boxes;
    Run(S);  // no debugger program in the folder
  }
  EXPECT_TRUE(Started.empty());
  // Host.Folder is the test folder, so this file now stands where the run looks for the debugger;
  // the execute permission makes it a program.
  const std::string Brannix = Write("brannix", "#!/bin/sh\n");
  fs::permissions(Brannix, fs::perms::owner_all);
  {
    TBoxAnswers Boxes;
    Run(S);
    EXPECT_EQ(Boxes.Texts().size(), 1u);
  }
  EXPECT_EQ(Started, std::vector<std::string>{Brannix});
  {
    // Holding the lock makes it look as if a debugger were open, so the run must connect without
    // starting another; the list stays at one entry.
    TDebuggerLock Lock;
    ASSERT_TRUE(Lock.Held());
    TBoxAnswers Boxes;
    Run(S);
  }
  EXPECT_EQ(Started.size(), 1u);
  // Remote mode never starts a program and connects where the settings say.
  Host.Debug.Remote = true;
  Host.Debug.Address = "127.0.0.2";
  {
    TBoxAnswers Boxes;
    Run(S);
  }
  EXPECT_EQ(Started.size(), 1u);
  EXPECT_EQ(Session->Run().RemoteDebug().Address, "127.0.0.2");
  // The connection failed in all four runs, and in none of them did Main run without its debugger.
  EXPECT_TRUE(Notes.empty());
}

}  // namespace
}  // namespace vindral

namespace vindral {
namespace {

// The guard works on the windows visible at its construction. Hidden and Made are therefore left
// alone, and AlreadyOff, disabled beforehand, must not come back enabled when the guard ends.
TEST(DisabledWindows, OnlyTheWindowsShownBeforeAreDisabledAndComeBack) {
  QWidget Shown, Hidden, AlreadyOff;
  Shown.show();
  AlreadyOff.show();
  AlreadyOff.setEnabled(false);
  // On the heap, because it is deleted while the guard still lives; the guard's end must cope with
  // a window that is gone.
  auto* Gone = new QWidget;
  Gone->show();
  {
    TDisabledWindows Disabled;
    EXPECT_FALSE(Shown.isEnabled());
    EXPECT_TRUE(Hidden.isEnabled());
    QWidget Made;  // a script's own window
    Made.show();
    EXPECT_TRUE(Made.isEnabled());
    delete Gone;  // a window the script closed and freed
  }
  EXPECT_TRUE(Shown.isEnabled());
  EXPECT_TRUE(Hidden.isEnabled());
  EXPECT_FALSE(AlreadyOff.isEnabled());
}

}  // namespace
// A script waiting in the forms unit's event loop while the user quits the
// program: the loop ends, the run ends and its form goes within a second.
TEST_F(ScriptRun, QuittingTheProgramEndsAScriptWaitingInItsEventLoop) {
  const std::string Form =
      Write("f.dfm", "object F: TForm\n  Caption = 'Skriptfenster'\n  Width = 200\n  Height = 100\nend\n");
  // EventLoop holds the script until the program quits. The Note behind it shows that the script
  // then continues to its end, with mrOk giving the 1 in "Ende 1".
  const std::string S =
      Write("loop.vis", "procedure Main;\nvar f: TForm;\nbegin\n  f := LoadForm('" + Form +
                            "', nil);\n  f.Show;\n  EventLoop;\n  Note('Ende ' + IntToStr(mrOk));\nend;\n");
  // Fires from within the script's own event loop, as Run doesn't return before the script is
  // done.
  QTimer::singleShot(300, Main.get(), [this] { Main->close(); });
  QElapsedTimer Clock;
  Clock.start();
  Run(S);
  // 300 ms until the close plus the one second allowed for the loop, the run and the form to end.
  EXPECT_LT(Clock.elapsed(), 1300);
  EXPECT_EQ(Listed(), "");
  EXPECT_EQ(Notes, (std::vector<std::string>{"Ende 1"}));
  for (QWidget* W : QApplication::topLevelWidgets())
    EXPECT_FALSE(W->isVisible() && W->windowTitle() == "Skriptfenster");
}

}  // namespace vindral
