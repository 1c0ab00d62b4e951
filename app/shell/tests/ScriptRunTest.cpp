// Scripts run through the real main window with the program's script
// services: the command line, "Scripts.ini", the Script menu's dialogs and
// a dropped script. A small unit stands in for the image script unit:
// Note(S) records, ParamStr/ParamCount, Vin_Quit and IsBatchRun act on the
// main window.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "app/script_ui/DebugDlg.h"
#include "app/script_ui/ScriptEdit.h"
#include "app/script_ui/ScriptRun.h"
#include "app/script_ui/ScriptServices.h"
#include "app/shell/Main.h"
#include "app/shell/MainCommands.h"
#include "foundation/controls/QHEdit.h"
#include "foundation/settings/SettingsStore.h"
#include "script/engine/vsCompUnits.h"
#include "script/engine/vsExprsProgramInfo.h"
#include "script/image_api/VindralUnit.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using testing::MakeMain;
using testing::OnNextDialog;
using testing::Settle;
using testing::TBoxAnswers;
using testing::TestFolder;
using testing::WriteFileBytes;

// Runs script files from the test folder through a real main window and compares what they report.
// Scripts call Note, which appends to Notes, and each test sets that list against the expected
// run. A script starts from the window's arguments, a menu action or a dropped file. The unit has
// to be attached before a window is made, because a script named on the command line has already
// run when MakeMain returns. Handlers for dialogs and message boxes are likewise set up before the
// call that opens them.
class ScriptsInTheMainWindow : public ::testing::Test {
 protected:
  // The services come first, then the unit with its functions, and the hook for new windows last,
  // so a window made by a test finds all of them in place.
  void SetUp() override {
    RegisterScriptServices(ShellServices());
    // The value is fetched by parameter name, so "S" here has to match the declared parameter. The
    // lambda holds the fixture, which lives until after TearDown.
    Unit.AddFunction("Note", {{"S", "String"}}, "",
                     [this](TProgramInfo& Info) { Notes.push_back(Info.GetValueAsString("S")); });
    // ParamCount, ParamStr and Vin_Quit come from the program's own unit
    // "Vindral", which each run hands the main window's function table.
    Unit.AddFunction("IsBatchRun", {}, "Boolean",
                     [](TProgramInfo& Info) { Info.SetResult(TVindral_Main::Instance()->BatchRun()); });
    // The unit joins each main window's script component as it is made.
    testing::AttachUnitToScriptEditors(Unit);
  }
  // Windows made in a test body are gone by now, as its locals are destroyed before TearDown runs.
  // Assigning a fresh TShellServices keeps this fixture's registrations from reaching later tests.
  void TearDown() override {
    Unit.SetScript(nullptr);
    ShellServices() = TShellServices();
  }
  // Name may hold a subfolder, as in "Scripts/tools.vis", so the parent folders are made first.
  // The full path is returned because scripts see it as ParamStr(1) and the tests compare it
  // literally.
  std::string Write(const std::string& Name, const std::string& Text) {
    const fs::path P = TestFolder() / Name;
    fs::create_directories(P.parent_path());
    WriteFileBytes(P, Text);
    return P.string();
  }
  // The session pointer is followed without a check, so the window must already have its script
  // editor session.
  static TScriptEdit& Editor(TVindral_Main& M) { return ScriptSessionOf(M.ScriptEdit())->Edit(); }

  TvsUnit Unit{"VinTest"};
  std::vector<std::string> Notes;
};

// Every argument a script sees, one note each, and whether it runs as a batch.
constexpr const char* kListArguments =
    "procedure Main; var i: Integer; begin\n"
    "  for i := 0 to ParamCount do Note(ParamStr(i));\n"
    "  if IsBatchRun then Note('batch');\n"
    "end;\n";

// ParamStr(0) is the program and ParamStr(1) the script as it was named; later arguments follow
// without the switches. For X, a, b, /SCAN, c the script therefore notes the program, X, a, b, c
// and then "batch". An argument with a leading slash counts as a switch even when it ends like a
// script, as "/x.vis" shows.
TEST_F(ScriptsInTheMainWindow, TheCommandLineNamesTheScriptAndItsParameters) {
  const std::string X = Write("x.vis", kListArguments);
  const std::string Vsc = (TestFolder() / "x.vsc").string();
  // The content is no usable script. Naming this file still produces the notes of x.vis, and the
  // editor then holds X: the source beside it is what runs, while ParamStr(1) keeps the .vsc name.
  WriteFileBytes(Vsc, "enciphered");
  const std::string Program = (TestFolder() / "vindral").string();
  const std::string Before = testing::MakeImage("before.png", 8, 6).string();
  const std::string After = testing::MakeImage("after.png", 8, 6).string();
  const struct {
    std::vector<std::string> Args;
    std::vector<std::string> Notes;
    size_t Documents = 0;
  } Cases[] = {
      {{X, "a", "b", "/SCAN", "c"}, {Program, X, "a", "b", "c", "batch"}},
      {{Vsc}, {Program, Vsc, "batch"}},
      {{"/KRXDEBUG", X, "/x.vis"}, {Program, X, "batch"}},
      // A picture before the script is opened, one after it is a parameter.
      {{Before, X, After}, {Program, X, After, "batch"}, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.front());
    // The fixture is shared by all cases, so notes of the previous window would otherwise be
    // compared again.
    Notes.clear();
    auto M = MakeMain(C.Args);
    EXPECT_EQ(Notes, C.Notes);
    EXPECT_EQ(M->Documents().size(), C.Documents);
    // The batch state lasts only for the run: the script noted "batch" while running, yet the flag
    // is off once the window is ready.
    EXPECT_FALSE(M->BatchRun());
    EXPECT_TRUE(M->isVisible());
    EXPECT_EQ(Editor(*M).FileName(), X);
  }
}

// TB declares P again without override although TA.P is virtual, which gives one warning and no
// error. That is enough to keep Main from running, so Notes stays empty and the editor comes up
// with the message.
TEST_F(ScriptsInTheMainWindow, AWarningStopsTheRunAndIsListedInTheEditor) {
  const std::string W = Write("warn.vis",
                              "type TA = class procedure P; virtual; end;\n"
                              "type TB = class(TA) procedure P; end;\n"
                              "procedure TA.P; begin end;\n"
                              "procedure TB.P; begin end;\n"
                              "procedure Main; begin Note('ran'); end;\n");
  auto M = MakeMain({W});
  EXPECT_TRUE(Notes.empty());
  TScriptEdit& E = Editor(*M);
  ASSERT_EQ(E.Msgs->count(), 1);
  EXPECT_TRUE(E.Msgs->item(0)->text().startsWith(QStringLiteral("Warning: ")));
  EXPECT_TRUE(E.isVisible());
  EXPECT_TRUE(M->isEnabled());
}

// Vin_Quit does not end the script: the next statement still runs, and writing a[2] into an empty
// array raises the runtime error. The error box must appear when the window is already hidden, and
// the script must not get past the failing line.
TEST_F(ScriptsInTheMainWindow, VinQuitThenARuntimeErrorClosesTheWindowBeforeTheErrorBox) {
  const std::string Q = Write("quit.vis",
                              "procedure Main; var a: array of Integer; begin\n"
                              "  Note('quit'); Vin_Quit; a[2] := 1; Note('not reached');\n"
                              "end;\n");
  QStringList Seen;
  // Starts as true, so the test also fails if no box is ever seen while a main window exists.
  bool VisibleAtBox = true;
  // A message box runs its own event loop and blocks the caller, so a timer looks for it from
  // inside that loop.
  QTimer Watch;
  Watch.setInterval(10);
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The property marks a box as handled; without it a later tick could record the same text
    // again and Seen would hold more than one entry.
    if (!Box || !Box->isVisible() || Box->property("Seen").toBool()) return;
    Box->setProperty("Seen", true);
    Seen << Box->text();
    if (TVindral_Main* M = TVindral_Main::Instance()) VisibleAtBox = M->isVisible();
    // The click is posted so that this handler returns first. With Box as context, it is dropped
    // if the box is destroyed before then.
    QTimer::singleShot(0, Box, [Box] { Box->button(QMessageBox::Ok)->click(); });
  });
  // Started before the window is made, so the box is answered whether it opens during
  // construction, in show() or while settling.
  Watch.start();
  // Made by hand: the window closes before it is ever exposed.
  TMainOptions O;
  O.Arguments = {Q};
  O.ProgramPath = (TestFolder() / "vindral").string();
  auto M = std::make_unique<TVindral_Main>(O);
  M->show();
  Settle(300);
  EXPECT_EQ(Notes, std::vector<std::string>{"quit"});
  ASSERT_EQ(Seen.size(), 1);
  EXPECT_TRUE(Seen[0].startsWith(QStringLiteral("Runtime Error: "))) << Seen[0].toStdString();
  EXPECT_FALSE(VisibleAtBox);
  EXPECT_FALSE(M->isVisible());
}

// Four lines give three entries, since "-Linie=" becomes a separator. Two entries share the name
// "Werkzeug" and must still run different files. The name after the bar picks the function, and
// without one Main runs, as "Haupt" shows. "@" stands for the test folder here.
TEST_F(ScriptsInTheMainWindow, ScriptsIniEntriesRunTheirOwnFunctionOfTheirOwnFile) {
  Write("Scripts/tools.vis",
        "procedure Main; begin Note('tools main'); end;\n"
        "procedure Resize; begin Note('tools resize ' + ParamStr(1)); end;\n");
  Write("other.vis", "procedure Main; begin Note('other main ' + IntToStr(ParamCount)); end;\n");
  WriteFileBytes(TestFolder() / "Scripts.ini",
                 "[Install]\r\nWerkzeug=@/Scripts/tools.vis|Resize\r\n-Linie=\r\n"
                 "Werkzeug=@/other.vis\r\nHaupt=@/Scripts/tools.vis\r\n");
  auto M = MakeMain();
  std::vector<QAction*> Entries;
  bool After = false;
  // The entries from the file follow the separator itmScriptSep1, so the fixed commands before it
  // are passed over.
  for (QAction* A : M->ScriptMenu()->actions()) {
    if (A->objectName() == QStringLiteral("itmScriptSep1"))
      After = true;
    else if (After && !A->isSeparator())
      Entries.push_back(A);
  }
  ASSERT_EQ(Entries.size(), 3u);
  for (QAction* A : Entries) A->trigger();
  const std::string Folder = TestFolder().string();
  EXPECT_EQ(Notes,
            (std::vector<std::string>{"tools resize " + Folder + "/Scripts/tools.vis", "other main 1", "tools main"}));
}

// The file compiles and has a Main, but a missing function is reported and Main does not run in
// its place.
TEST_F(ScriptsInTheMainWindow, AnUnknownFunctionShowsTheLookupMessage) {
  Write("f.vis", "procedure Main; begin Note('main'); end;\n");
  WriteFileBytes(TestFolder() / "Scripts.ini", "[Install]\r\nFehlt=@/f.vis|Nirgends\r\n");
  auto M = MakeMain();
  TBoxAnswers Boxes;
  // Entries from Scripts.ini stand at the end of the menu, so the last action is "Fehlt".
  M->ScriptMenu()->actions().back()->trigger();
  EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Function/Method \"Nirgends\" not found")});
  EXPECT_TRUE(Notes.empty());
}

// A run from the menu is no batch run: the same script that notes "batch" from the command line
// leaves only the program and its own path here.
TEST_F(ScriptsInTheMainWindow, TheRunCommandAsksForTheFileAndRunsMain) {
  const std::string S = Write("menu.vis", kListArguments);
  auto M = MakeMain();
  ASSERT_TRUE(M->actScriptRun->isEnabled());
  ASSERT_TRUE(M->actScriptEdit->isEnabled());
  QString Title;
  // Installed before the trigger, which does not return until the file dialog is closed.
  OnNextDialog([&](QDialog* D) {
    auto* F = qobject_cast<QFileDialog*>(D);
    if (!F) return false;
    Title = F->windowTitle();
    F->selectFile(QString::fromStdString(S));
    D->accept();
    return true;
  });
  M->actScriptRun->trigger();
  EXPECT_EQ(Title, QStringLiteral("Script laden"));
  EXPECT_EQ(Notes, (std::vector<std::string>{M->ProgramPath(), S}));
  M->actScriptEdit->trigger();
  EXPECT_TRUE(Editor(*M).isVisible());
  EXPECT_EQ(Editor(*M).FileName(), S);
}

// The same window is asked twice, first answered No and then Yes. A single note at the end shows
// that No ran nothing, and the window count shows that the script was not opened as a picture.
TEST_F(ScriptsInTheMainWindow, ADroppedScriptRunsOnlyAfterTheQuestion) {
  const std::string S = Write("drop.vis", "procedure Main; begin Note('dropped'); end;\n");
  auto M = MakeMain();
  for (auto Answer : {QMessageBox::No, QMessageBox::Yes}) {
    TBoxAnswers Boxes({Answer});
    M->DropFiles({QString::fromStdString(S)});
    EXPECT_EQ(Boxes.Texts(), QStringList{QString::fromStdString("Script " + S + " ausführen?")});
  }
  EXPECT_EQ(Notes, std::vector<std::string>{"dropped"});
  EXPECT_EQ(M->CountImageWindows(), 0);
}

// "/CONFIRM" puts the question before a command line run and is itself not passed on to the
// script. After No the window still opens, but nothing is noted.
TEST_F(ScriptsInTheMainWindow, AScriptFromTheFileAssociationRunsOnlyAfterTheQuestion) {
  const std::string S = Write("assoc.vis", kListArguments);
  const std::string Program = (TestFolder() / "vindral").string();
  for (auto Answer : {QMessageBox::No, QMessageBox::Yes}) {
    Notes.clear();
    // Made before the window, because the question is asked while MakeMain is still running.
    TBoxAnswers Boxes({Answer});
    auto M = MakeMain({"/CONFIRM", S, "a"});
    EXPECT_EQ(Boxes.Texts(), QStringList{QString::fromStdString("Script " + S + " ausführen?")});
    const std::vector<std::string> Ran{Program, S, "a", "batch"};
    EXPECT_EQ(Notes, Answer == QMessageBox::Yes ? Ran : std::vector<std::string>());
  }
}

TEST_F(ScriptsInTheMainWindow, TheDebuggerDialogStoresTheAddressWithoutBlanks) {
  auto M = MakeMain();
  ASSERT_TRUE(M->actScriptDebugRemote->isEnabled());
  OnNextDialog([](QDialog* D) {
    auto* Dlg = qobject_cast<TVindral_DebugDlg*>(D);
    if (!Dlg) return false;
    QTest::mouseClick(Dlg->radRemote, Qt::LeftButton);
    Dlg->edtIP->setFocus();
    Dlg->edtIP->home(false);
    // The twelve characters fill four groups of three: "192", "168", "  1" and " 20". The dots are
    // not typed, and the padding blanks must be missing from the stored address, which gives
    // 192.168.1.20.
    QTest::keyClicks(Dlg->edtIP, QStringLiteral("192168  1 20"));
    QTest::mouseClick(Dlg->cmdOK, Qt::LeftButton);
    return true;
  });
  M->actScriptDebugRemote->trigger();
  EXPECT_TRUE(M->Commands().Scripts.Debugger().Remote);
  EXPECT_EQ(M->Commands().Scripts.Debugger().IPAddress, "192.168.1.20");
  // "&Aktiv" toggles debugging; both are stored when the window closes.
  M->actScriptDebugActive->trigger();
  EXPECT_TRUE(M->Commands().Scripts.Debugger().Active);
  M->close();
  // A fresh record, so the values checked below come from the settings and not from the window's
  // memory.
  TDebuggerSettings Stored;
  ReadDebuggerSettings(Stored);
  EXPECT_TRUE(Stored.Active);
  EXPECT_TRUE(Stored.Remote);
  EXPECT_EQ(Stored.IPAddress, "192.168.1.20");
}

// The copy takes the source's folder and stem with the ending .vsc. Only its being different from
// the source is checked, not the exact bytes.
TEST_F(ScriptsInTheMainWindow, TheEnciphererWritesTheCopyBesideTheSource) {
  const std::string S = Write("plain.vis", "procedure Main;\r\nbegin\r\nend;\r\n");
  // The keys come from the program's settings (all 0 would copy the text as it is).
  SettingsCreateKey("Vindral\\Main");
  SettingsWriteInteger("Vindral\\Main", "PrimaryKey", 4711);
  SettingsWriteInteger("Vindral\\Main", "SecondaryKey", 815);
  SettingsWriteInteger("Vindral\\Main", "StartKey", 12345);
  auto M = MakeMain();
  ASSERT_TRUE(M->actScriptEncrypt->isEnabled());
  OnNextDialog([&](QDialog* D) {
    auto* F = qobject_cast<QFileDialog*>(D);
    if (!F) return false;
    F->selectFile(QString::fromStdString(S));
    D->accept();
    return true;
  });
  M->actScriptEncrypt->trigger();
  const fs::path Copy = TestFolder() / "plain.vsc";
  ASSERT_TRUE(fs::exists(Copy));
  EXPECT_NE(testing::ReadFileBytes(Copy), testing::ReadFileBytes(S));
}

}  // namespace
}  // namespace vindral
