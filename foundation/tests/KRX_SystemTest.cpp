/*
 * Checks the helpers behind error reports: indenting text, describing objects and values, freeing
 * objects, reading file versions, and gathering facts about machine and program. Expected texts
 * use German notation, with a decimal comma and dots between thousands. Tests that need the
 * application object call KRXSystemStartup before fetching it. The one test that expects a message
 * box installs its own recorder and removes it at the end.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "foundation/crash/KRX_Global.h"
#include "foundation/crash/KRX_System.h"
#include "foundation/crash/KRX_UserInterface.h"
#include "foundation/crash/SysExceptions.h"
#include "foundation/text/TextCase.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

// First counts the blanks before the text, Next those after each CR LF. A closing CR LF is
// indented as well, and empty text still yields the First blanks.
TEST(KRXGlobal, IndentLinesIndentsAfterEveryCrLf) {
  struct Case {
    std::string Text;
    int First, Next;
    std::string Expected;
  } cases[] = {
      {"a\r\nb", 0, 3, "a\r\n   b"},
      {"a\r\n", 0, 2, "a\r\n  "},
      {"a\nb", 1, 3, " a\nb"},  // a lone LF is no line break here
      {"", 2, 2, "  "},
  };
  for (const Case& c : cases) {
    std::string result;
    IndentLines(c.Text, c.First, c.Next, result);
    EXPECT_EQ(result, c.Expected);
  }
  std::string dots;
  IndentLines("x\r\ny", 0, 2, dots, '.');
  EXPECT_EQ(dots, "x\r\n..y");
}

TEST(KRXGlobal, DescribeNamesComponentsAndClassChains) {
  // The virtual destructor makes the type polymorphic, which C++ requires for finding an object's
  // dynamic type at run time.
  struct Plain {
    virtual ~Plain() = default;
  } plain;
  TKRXObjectInfos infos;
  infos.Describe(&plain);
  EXPECT_EQ(infos.Name, "<N/A>");
  EXPECT_EQ(infos.ParentClassName, "<N/A>");  // a class without a base
  EXPECT_EQ(infos.ClassChain, "<N/A>");

  QTimer timer;
  // A QObject without an object name gives "<Unbekannt>", while objects that are no components
  // give "<N/A>". The same infos object is reused, so each call has to overwrite the earlier
  // results.
  infos.Describe(&timer);
  EXPECT_EQ(infos.Name, "<Unbekannt>");
  EXPECT_EQ(infos.ClassName, "QTimer");
  EXPECT_EQ(infos.Description, "<Unbekannt>: QTimer ( QObject )");

  std::overflow_error error("x");
  infos.Describe(&error);
  // The chain runs from the object's own class outward to the root, whereas the description names
  // just the direct parent.
  EXPECT_EQ(infos.ClassChain, "std::overflow_error > std::runtime_error > std::exception");
  EXPECT_EQ(ObjectDescription(&error), "<N/A>: std::overflow_error ( std::runtime_error )");

  infos.Describe(nullptr);
  // Null is accepted and resets the fields, so nothing of the overflow_error described before
  // remains.
  EXPECT_EQ(infos.Description, "<N/A>: <N/A> ( <N/A> )");
}

// The type of the stored value selects the rendering: quotes inside strings are doubled, a
// character pointer shows its first character, and integers get no thousands separators.
TEST(KRXGlobal, FormatValueRendersEachKind) {
  int anchor = 0;
  struct Case {
    TVarRec Value;
    std::string Expected;
  } cases[] = {
      {int32_t(-7), "-7"},
      {true, "True"},
      {'q', "'q'"},
      {U'ß', "'ß'"},
      {2.5, "2,5"},
      {std::string("it's"), "'it''s'"},
      {static_cast<const void*>(nullptr), "0x0000000000000000"},
      {TKRXCharPointer{"Hallo"}, "'H'"},
      {TKRXClassRef{&typeid(EAbort)}, "CLASS of EAbort"},
      {TKRXVariantValue{}, "VARIANT"},
      {TKRXInterfaceValue{}, "INTERFACE"},
      {int64_t(1) << 40, "1099511627776"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatValue(c.Value), c.Expected);
  std::string pointer = FormatValue(static_cast<const void*>(&anchor));
  // The address changes between runs, so the length is checked: "0x" plus 16 hex digits makes 18.
  EXPECT_EQ(pointer.size(), 18u);
  // The exponent is written without a plus sign.
  EXPECT_EQ(FloatToGeneralText(1.5e20), "1,5E20");
  EXPECT_EQ(FloatToGeneralText(-0.25), "-0,25");
}

namespace {

struct RaisingDestructor {
  // Destructors are noexcept by default; without noexcept(false) the throw would end the program
  // before SafeFree could catch it.
  ~RaisingDestructor() noexcept(false) { throw std::runtime_error("Destruktor kaputt"); }
};

class BoxRecorder : public IKRXUserInterface {
 public:
  std::string ApplicationTitle() override { return "T"; }
  bool ApplicationTerminating() override { return false; }
  void BringToFront() override {}
  void MessageBox(const std::string& Text, const std::string&, TKRXMessageIcon) override { Boxes.push_back(Text); }
  void ShowExceptionDialog(ObjectRef, const std::exception_ptr&) override {}
  void ShowLog(const std::vector<std::string>&) override {}
  void Terminate() override {}
  std::vector<std::string> Boxes;
};

}  // namespace

TEST(KRXGlobal, SafeFreeReportsARaisingDestructorAndAborts) {
  BoxRecorder ui;
  SetKRXUserInterface(&ui);
  auto object = std::make_unique<RaisingDestructor>();
  EXPECT_THROW(SafeFree(object), EAbort);
  // The pointer must be empty despite the failure. If it still owned the object, leaving the test
  // would run the throwing destructor again inside unique_ptr's own noexcept destructor and
  // terminate the program.
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_EQ(ui.Boxes[0], "Fehler beim Zerstören des Objektes [RaisingDestructor]:\r\n\r\nDestruktor kaputt");
  std::unique_ptr<RaisingDestructor> empty;
  SafeFree(empty);  // nothing happens
  // The recorder is a local variable, so the global pointer must not outlive this scope.
  SetKRXUserInterface(nullptr);
}

TEST(KRXSystem, FileVersionTextOfRecordsMissingFilesAndFilesWithoutRecord) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(GetFileVersionText(self), "1.0.0.0");
  // A missing file yields a message in place of a version, while an existing file without the
  // record yields an empty text.
  EXPECT_EQ(GetFileVersionText("/nicht/da"), "Ungültige Datei: /nicht/da !");
  std::string text = (vindral::testing::TestFolder() / "plain.txt").string();
  vindral::testing::WriteFileBytes(text, "kein Programm");
  EXPECT_EQ(GetFileVersionText(text), "");
  EXPECT_EQ(GetFileVersionText(vindral::testing::ToolPath("true")), "");  // a program without our record
}

TEST(KRXSystem, SnapshotDescribesTheMachine) {
  TKRXWindows snapshot;
  EXPECT_FALSE(snapshot.ComputerName.empty());
  EXPECT_FALSE(snapshot.UserName.empty());
  // TMPDIR has to be set for this test, because building a std::string from a null getenv result
  // is undefined. The snapshot adds the closing slash.
  EXPECT_EQ(snapshot.TempDir, std::string(getenv("TMPDIR")) + "/");
  EXPECT_NE(snapshot.OSVersion.find(" Build "), std::string::npos);
  for (const std::string* kb : {&snapshot.TotalPhys, &snapshot.AvailPhys, &snapshot.TotalVirtual})
    EXPECT_EQ(kb->substr(kb->size() - 3), " KB") << *kb;
  EXPECT_NE(snapshot.IPAddress, "");
  bool canClose = true;
  // The handler vetoes through the reference parameter, and QueryEndSession hands that answer back
  // to its caller.
  snapshot.OnQueryEndSession = [](TKRXWindows*, bool& CanClose) { CanClose = false; };
  canClose = snapshot.QueryEndSession(true);
  EXPECT_FALSE(canClose);
  EXPECT_EQ(FormatThousands(1048576), "1.048.576");
  EXPECT_EQ(FormatThousands(999), "999");
  EXPECT_EQ(FormatThousands(0), "0");
}

TEST(KRXSystem, ApplicationInformationReadsTheCommandLineAndNamesTheLog) {
  KRXSystemStartup();
  TKRXApplication* application = KRXApplication();
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(application->ExeName, std::filesystem::read_symlink("/proc/self/exe").string());
  // TempDir already ends in a slash, so the file name follows directly.
  EXPECT_EQ(application->Log->FileName, KRXWindows()->TempDir + "foundation_tests.log");
  EXPECT_FALSE(application->Log->Active());  // no switch given
  ASSERT_FALSE(application->Params.empty());
  // Upper-casing a stored parameter again must change nothing, which shows that they are kept in
  // upper case.
  for (const auto& p : application->Params) EXPECT_EQ(p, UpperCaseText(p));
}

TEST(KRXSystem, PriorityClassesMapToTheScheduler) {
  KRXSystemStartup();
  TKRXApplication* application = KRXApplication();
  EXPECT_EQ(application->GetPriority(), 2);
  application->SetPriority(1);  // idle: lowering the priority is always allowed
  EXPECT_EQ(application->GetPriority(), 1);
  // A class number outside the accepted ones raises an error instead of being ignored.
  EXPECT_THROW(application->SetPriority(7), EOSError);
}
