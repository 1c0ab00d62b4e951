/*
 * Checks the exception handler from the catch block to the log, the callbacks and the display. An
 * exception enters through HandleException, the application hook or ReportException; guard entries
 * made with Enter decide whether it is shown and whether it goes on. A recording interface stands
 * in for the windows, so the tests can count dialogs and read message texts. The last tests kill a
 * child process on purpose and check the crash report it prints.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include <cstdint>
#include <stdexcept>

#include "foundation/crash/KRX_Debug.h"
#include "foundation/crash/KRX_System.h"
#include "foundation/crash/KRX_UserInterface.h"
#include "foundation/crash/SysExceptions.h"
#include "foundation/text/CodePages.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {

// Records what the handler would show instead of showing it.
class RecordingInterface : public IKRXUserInterface {
 public:
  std::string ApplicationTitle() override { return "Testprogramm"; }
  // Set by a test to make the handler believe that the application is shutting down.
  bool ApplicationTerminating() override { return Terminating; }
  void BringToFront() override {}
  void MessageBox(const std::string& Text, const std::string&, TKRXMessageIcon Icon) override {
    Boxes.push_back(Text);
    Icons.push_back(Icon);
  }
  void ShowExceptionDialog(ObjectRef, const std::exception_ptr&) override { ++Dialogs; }
  void ShowLog(const std::vector<std::string>& Lines) override { Shown = Lines; }
  void Terminate() override {}

  bool Terminating = false;
  int Dialogs = 0;
  std::vector<std::string> Boxes;
  std::vector<TKRXMessageIcon> Icons;
  std::vector<std::string> Shown;
};

// Connects the handler with the recording interface for the length of one test. The interface is a
// member of the fixture, so TearDown has to disconnect it before it is destroyed with the fixture.
class KRXDebugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetKRXUserInterface(&ui);
    // The cast is not checked at run time: it relies on the interface object really being a
    // TKRXDebug.
    debug = static_cast<TKRXDebug*>(GetKRXDebugInterface());
  }
  void TearDown() override { SetKRXUserInterface(nullptr); }

  TKRXLogFile& Log() { return *KRXApplication()->Log; }
  // A reported exception is one element of Lines, with its whole block of rows inside, so the
  // number of entries is the number of reports.
  std::vector<std::string> ExceptEntries() {
    std::vector<std::string> entries;
    for (const auto& line : Log().Lines)
      if (line.find(" [ EXCEPT ] ") != std::string::npos) entries.push_back(line);
    return entries;
  }
  // Runs the catch-block pattern on an exception and returns HandleException's answer.
  template <class E>
  bool Handle(const E& exception) {
    // HandleException takes no argument and works on the exception being handled, so it has to be
    // called inside a catch block. It may itself throw an EAbort, which then leaves Handle.
    try {
      throw exception;
    } catch (...) {
      return debug->HandleException();
    }
  }

  RecordingInterface ui;
  TKRXDebug* debug = nullptr;
};

// Must keep a stack frame of its own, or its name could not be found in the debug information.
[[gnu::noinline]] void ThrowAtKnownLine(int& line) {
  // Holds the number of the next line, so the throw must stay directly below.
  line = __LINE__ + 1;
  throw std::runtime_error("zweizeilige\nNachricht");
}

}  // namespace

TEST_F(KRXDebugTest, HandleExceptionWithoutGuardLogsSilentlyAndAsksToRaiseAgain) {
  EXPECT_FALSE(Log().Active());  // off until the first report
  // Without a guard the answer is true: the caller is asked to throw the exception again.
  EXPECT_TRUE(Handle(std::runtime_error("kaputt")));
  EXPECT_TRUE(Log().Active());
  // rfind with position 0 finds the text only at the very start, so this is a test for a prefix.
  EXPECT_EQ(Log().Lines[0].rfind("FEHLERPROTOKOLL : Testprogramm um ", 0), 0u);
  // The log header has a fixed height; a row added to it moves this closing rule away from index
  // 29.
  EXPECT_EQ(Log().Lines[29], "------------------");
  ASSERT_EQ(ExceptEntries().size(), 1u);
  EXPECT_NE(ExceptEntries()[0].find("Nachricht       : kaputt"), std::string::npos);
  EXPECT_EQ(ui.Dialogs, 0);
  EXPECT_TRUE(ui.Boxes.empty());
  // The log file was written.
  std::string file = vindral::testing::ReadFileBytes(Log().FileName);
  EXPECT_NE(file.find("[ EXCEPT ] Typ             : std::runtime_error ( std::exception )"), std::string::npos);
}

TEST_F(KRXDebugTest, GuardModesDecideTheAnswerAndTheDisplay) {
  // Mode 0 swallows the exception and answers false, mode 1 answers true so that the caller throws
  // again, and mode 2 replaces it with a silent EAbort. Show decides about the dialog
  // independently of the mode.
  struct Case {
    uint8_t Mode;
    bool Show;
    bool Raises, Result;
  } cases[] = {{0, false, false, false}, {0, true, false, false}, {1, true, false, true}, {2, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Mode));
    ui.Dialogs = 0;
    debug->Enter(0, false);  // an outer entry that must survive
    debug->Enter(c.Mode, c.Show);
    // An entry indents by two columns, so two of them make 4.
    ASSERT_EQ(debug->Indent, 4);
    bool raised = false, result = false;
    try {
      result = Handle(std::logic_error("x"));
    } catch (const EAbort& e) {
      raised = true;
      EXPECT_STREQ(e.what(), "");
    }
    EXPECT_EQ(raised, c.Raises);
    // If an abort was raised, result was never assigned and says nothing.
    if (!c.Raises) {
      EXPECT_EQ(result, c.Result);
    }
    EXPECT_EQ(ui.Dialogs, c.Show ? 1 : 0);
    EXPECT_EQ(debug->CallProcs.size(), 1u);  // exactly the innermost entry went
    // Removes the outer entry, so the next case starts with an empty stack again.
    debug->Leave();
  }
}

TEST_F(KRXDebugTest, ExactAbortLeavesTheGuardAndRaisesANewAbortButADescendantIsReported) {
  // A descendant of EAbort, used to show that the handler goes by the exact class.
  class EMyAbort : public EAbort {
   public:
    EMyAbort() : EAbort("eigener Abbruch") {}
  };
  debug->Enter(1, true);
  try {
    // Under mode 1 another exception would come back as true. An exact EAbort is raised anew with
    // its text instead, and the guard entry is gone afterwards.
    Handle(EAbort("still"));
    FAIL() << "no abort raised";
  } catch (const EAbort& e) {
    EXPECT_STREQ(e.what(), "still");
  }
  EXPECT_TRUE(debug->CallProcs.empty());
  EXPECT_FALSE(Log().Active());  // not reported

  // The guard is already gone, so this runs like an unguarded report: answer true and one log
  // entry.
  EXPECT_TRUE(Handle(EMyAbort()));
  EXPECT_EQ(ExceptEntries().size(), 1u);
}

TEST_F(KRXDebugTest, AbortReachingTheApplicationHookIsNeitherLoggedNorShown) {
  // Being active means sitting in the application's exception event; ApplicationHandleException
  // then ends up in this handler.
  debug->SetActive(true);
  ApplicationHandleException(nullptr, std::make_exception_ptr(EAbort()));
  EXPECT_FALSE(Log().Active());
  EXPECT_EQ(ui.Dialogs, 0);
  ApplicationHandleException(nullptr, std::make_exception_ptr(std::runtime_error("sichtbar")));
  EXPECT_EQ(ui.Dialogs, 1);
  EXPECT_EQ(ExceptEntries().size(), 1u);
  // Switched off, the previous event (none) is back: the message alone is shown.
  debug->SetActive(false);
  ApplicationHandleException(nullptr, std::make_exception_ptr(std::runtime_error("ohne Haken")));
  // Still the one dialog from before: the inactive handler no longer sees the exception.
  EXPECT_EQ(ui.Dialogs, 1);
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_EQ(ui.Boxes[0], "ohne Haken");
}

TEST_F(KRXDebugTest, BeforeExceptionCanSuppressTheDialogAndAfterExceptionSeesIt) {
  std::vector<std::string> calls;
  // Starts as true, so the false checked below can only come from the callback.
  bool afterShow = true;
  // Show is passed by reference. Setting it to false drops the dialog and also the OnException
  // call, but AfterException still runs and receives the changed value.
  debug->SetBeforeException([&](ObjectRef, const std::exception_ptr&, bool& Show) {
    calls.push_back("before");
    Show = false;
  });
  debug->SetOnException([&](ObjectRef, const std::exception_ptr&) { calls.push_back("on"); });
  debug->SetAfterException([&](ObjectRef, const std::exception_ptr&, bool Show) {
    calls.push_back("after");
    afterShow = Show;
  });
  debug->ReportException(nullptr, std::make_exception_ptr(std::runtime_error("x")), true);
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "after"}));
  EXPECT_FALSE(afterShow);
  EXPECT_EQ(ui.Dialogs, 0);

  // Without it: OnException, then the dialog (or OnShowException in its place).
  debug->SetBeforeException(nullptr);
  int replaced = 0;
  // A handler set here takes the place of the dialog, so the dialog count stays at 0.
  debug->SetOnShowException([&](ObjectRef, const std::exception_ptr&) { ++replaced; });
  calls.clear();
  debug->ReportException(nullptr, std::make_exception_ptr(std::runtime_error("x")), true);
  EXPECT_EQ(calls, (std::vector<std::string>{"on", "after"}));
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(ui.Dialogs, 0);
}

TEST_F(KRXDebugTest, CallbackErrorsAreLoggedAndShownWithTheirGermanTexts) {
  // Both callbacks throw. The failure of the first one must not stop the report, so the second is
  // still reached and two boxes appear.
  debug->SetBeforeException([](ObjectRef, const std::exception_ptr&, bool&) { throw std::runtime_error("vorher"); });
  debug->SetOnShowException([](ObjectRef, const std::exception_ptr&) { throw std::runtime_error("Anzeige"); });
  debug->ReportException(nullptr, std::make_exception_ptr(std::runtime_error("x")), true);
  ASSERT_EQ(ui.Boxes.size(), 2u);
  EXPECT_EQ(ui.Boxes[0], "Fehler in BeforeException:\r\n\r\nvorher");
  EXPECT_EQ(ui.Boxes[1], "Fehler beim Anzeigen der Exception:\r\n\r\nAnzeige\r\n\r\n(Anzeige)");
  // The failure also goes to the log, as an INFO entry and not as a further exception.
  bool info = false;
  for (const auto& line : Log().Lines)
    info = info || line.find(" [ INFO   ] Fehler in BeforeException:") != std::string::npos;
  EXPECT_TRUE(info);

  // With Show False a failing callback is not reported.
  ui.Boxes.clear();
  debug->ReportException(nullptr, std::make_exception_ptr(std::runtime_error("x")), false);
  EXPECT_TRUE(ui.Boxes.empty());
}

TEST_F(KRXDebugTest, WhileTheApplicationIsDestroyedAnErrorBoxTakesThePlaceOfTheDialog) {
  // During shutdown the dialog is replaced by a message box with the error icon, and its text is
  // logged as ERROR.
  ui.Terminating = true;
  debug->ReportException(nullptr, std::make_exception_ptr(std::runtime_error("beim Beenden")), true);
  EXPECT_EQ(ui.Dialogs, 0);
  ASSERT_EQ(ui.Boxes.size(), 1u);  // the silent abort of the error box adds no second message
  EXPECT_EQ(ui.Boxes[0], "beim Beenden");
  EXPECT_EQ(ui.Icons[0], TKRXMessageIcon::Error);
  bool error = false;
  for (const auto& line : Log().Lines) error = error || line.find(" [ ERROR  ] beim Beenden") != std::string::npos;
  EXPECT_TRUE(error);
}

TEST_F(KRXDebugTest, InfosNameTheThrowingUnitLineAndProcedure) {
  int line = 0;
  std::exception_ptr e;
  try {
    ThrowAtKnownLine(line);
  } catch (...) {
    // The exception is kept beyond the catch block. By the time it is examined the throwing
    // function has left the stack, so its place cannot be read from the current calls.
    e = std::current_exception();
  }
  TKRXExceptionInfos infos;
  debug->FillExceptionInfos(nullptr, e, infos);
  EXPECT_EQ(infos.ExceptionClass, "std::runtime_error");
  EXPECT_EQ(infos.ExceptionParentClass, "std::exception");
  EXPECT_EQ(infos.ExceptionType, "std::runtime_error ( std::exception )");
  EXPECT_EQ(infos.SourceUnit, "foundation/tests/KRX_DebugTest.cpp");
  EXPECT_EQ(infos.SourceLine, std::to_string(line));
  EXPECT_EQ(infos.MethodClass, "<N/A>");  // a procedure name without "."
  EXPECT_EQ(infos.MethodName, "ThrowAtKnownLine");
  EXPECT_EQ(infos.Address.rfind("0x", 0), 0u);
  EXPECT_EQ(infos.SenderClass, "<N/A>");
  EXPECT_EQ(infos.SenderName, "<N/A>");
  EXPECT_EQ(infos.ApplicationTitle, "Testprogramm");
  EXPECT_EQ(infos.ApplicationVersion, "1.0.0.0");
  // The call stack starts inside the handler's own source file; the test body follows further
  // down.
  EXPECT_EQ(infos.CallStack.rfind("foundation/crash/KRX_Debug.cpp(", 0), 0u) << infos.CallStack;
  EXPECT_NE(infos.CallStack.find("::KRXDebugTest_InfosNameTheThrowingUnitLineAndProcedure_Test.TestBody"),
            std::string::npos);

  // A Qt sender gives its class chain and name.
  QTimer sender;
  sender.setObjectName("Uhr");
  debug->FillExceptionInfos(&sender, e, infos);
  EXPECT_EQ(infos.SenderClass, "QTimer > QObject");
  EXPECT_EQ(infos.SenderName, "Uhr");
  // A plain QObject has no parent class to list, so its class stays "<N/A>", while the missing
  // object name gives "<Unbekannt>".
  QObject root;  // the root class has no chain; a component without name is "<Unbekannt>"
  debug->FillExceptionInfos(&root, e, infos);
  EXPECT_EQ(infos.SenderClass, "<N/A>");
  EXPECT_EQ(infos.SenderName, "<Unbekannt>");
}

TEST_F(KRXDebugTest, WithoutDebugInformationEverythingStaysUnknown) {
  // An empty map takes the place of the loaded one, so no address can be resolved to a unit, line
  // or procedure.
  debug->MapFile = std::make_unique<TKRXMapFile>();
  TKRXExceptionInfos infos;
  debug->FillExceptionInfos(nullptr, std::make_exception_ptr(std::runtime_error("x")), infos);
  EXPECT_EQ(infos.SourceUnit, "<Unbekannt>");
  EXPECT_EQ(infos.MethodName, "<Unbekannt>");
  EXPECT_EQ(infos.MethodClass, "<N/A>");
  EXPECT_EQ(infos.SourceLine, "<N/A>");
  // Cuts out the first row, since the number of rows depends on how deep the test runs.
  std::string first = infos.CallStack.substr(0, infos.CallStack.find("\r\n"));
  EXPECT_EQ(first, "<Unbekannt>::<Unbekannt>");
}

TEST_F(KRXDebugTest, GuardedEntriesIndentTheBlockAndRecordTheirCaller) {
  debug->Leave();  // on an empty stack: nothing changes
  EXPECT_EQ(debug->Indent, 0);
  debug->Enter(1, false);
  // Parameters are written in Pascal style: strings in single quotes with an inner quote doubled,
  // and truth values as True or False.
  debug->EnterWithParams({int32_t(5), std::string("it's"), true}, 1, false);
  // Both searches should meet at the same position: the first "::" after the unit is the one that
  // leads into this test's own name.
  EXPECT_EQ(debug->CallProcs[0].Location.find(
                "::KRXDebugTest_GuardedEntriesIndentTheBlockAndRecordTheirCaller_Test.TestBody"),
            debug->CallProcs[0].Location.find("::"));
  const std::string& withParams = debug->CallProcs[1].Location;
  EXPECT_EQ(withParams.substr(withParams.find(" ( ")), " ( 5 , 'it''s' , True )");

  // Two guards are open, so the block is indented by 4. A continuation line starts below the text
  // of its row: 4 columns of indent and 18 for the label make 22 blanks.
  TKRXExceptionInfos infos;
  infos.Message = "erste\r\nzweite";
  infos.CallStack = "a\r\nb";
  std::string block = debug->ExceptionBlock(infos);
  size_t lines = 0;
  // The step of 2 moves past the line break just found; without it the loop would find the same
  // one for ever.
  for (size_t at = 0; (at = block.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 12u);  // ten rows, two of them with a continuation line
  EXPECT_EQ(block.rfind("    Typ             : ", 0), 0u);
  EXPECT_NE(block.find("    Nachricht       : erste\r\n" + std::string(22, ' ') + "zweite\r\n"), std::string::npos);
  EXPECT_NE(block.find("    Aufrufstapel    : a\r\n" + std::string(22, ' ') + "b\r\n"), std::string::npos);
  debug->Leave();
  debug->Leave();
  // The third call meets an empty stack and must not push the indent below 0.
  debug->Leave();
  EXPECT_EQ(debug->Indent, 0);
}

TEST(KRXSwitches, HookAndLogDefaultsFollowWholeParameters) {
  // The switch that turns something on wins, whether it comes before or after its opposite.
  // Parameters count only as a whole, so /KRXLOGFILEX and X/KRXDEBUG change nothing.
  struct Case {
    std::vector<std::string> Params;
    bool Hook, Log;
  } cases[] = {
      {{}, false, false},
      {{"/KRXDEBUG"}, true, false},
      {{"/KRXNODEBUG", "/KRXDEBUG"}, true, false},
      {{"/KRXLOGFILE", "/KRXNOLOGFILE"}, false, true},
      {{"/KRXNOLOGFILE"}, false, false},
      {{"/KRXLOGFILEX", "X/KRXDEBUG"}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KRXHookDefaultFromParams(c.Params, false), c.Hook);
    EXPECT_EQ(KRXLogDefaultFromParams(c.Params, false), c.Log);
  }
  EXPECT_TRUE(KRXHookDefaultFromParams({"/KRXNOLOGFILE"}, true));  // neither switch keeps the value
}

namespace {
// The faults on purpose store into the lowest page, which is never mapped.
// Not through a null pointer: UBSan's null check, which the test tree
// compiles in front of every store, would end the program before the signal
// handler sees the fault. Volatile, so that no optimiser knows the address.
int* LowestPage() {
  // 16 is also a multiple of the size of an int, so a check for misaligned stores does not step in
  // before the fault either.
  static const std::uintptr_t volatile Address = 16;
  return reinterpret_cast<int*>(Address);
}
}  // namespace

// The debug information is read beside the start-up: a fault that comes
// before it is in still reports the faulting place.
TEST(KRXFatalSignals, AFaultRightAfterStartNamesItsPlace) {
  // In this style the child process runs the test program again from its start instead of just
  // forking, so the start-up really happens anew before the fault.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern wants the access violation on one row and, indented on the next, this source file
  // with some line number. The handler object is never freed because the process dies in the
  // statement.
  EXPECT_DEATH(
      {
        auto* fresh = new TKRXDebug();
        fresh->SetActive(true);
        *LowestPage() = 1;
      },
      "Zugriffsverletzung[^\n]*\n  foundation/tests/KRX_DebugTest.cpp\\([0-9]+\\)::");
}

// A program that puts off reading the debug information until its window
// shows still reports the faulting place of a fault that comes first.
TEST(KRXFatalSignals, AFaultBeforeTheDelayedReadNamesItsPlace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The delay is requested before the handler is created and switched on, so the debug information
  // is still unread when the fault arrives.
  EXPECT_DEATH(
      {
        DelayDebugMapLoad();
        auto* fresh = new TKRXDebug();
        fresh->SetActive(true);
        *LowestPage() = 1;
      },
      "Zugriffsverletzung[^\n]*\n  foundation/tests/KRX_DebugTest.cpp\\([0-9]+\\)::");
}
