// The main window's choice of the runs it debugs, with a host on loopback.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "debugger/BNX_Debug.h"
#include "debugger/BNX_Main.h"
#include "debugger/BNX_Wait.h"
#include "debugger/UnConfigInfo.h"
#include "foundation/remote/LineWire.h"

using namespace vindral;

namespace {

int DebugWindowCount(TBNX_Main& AMain) {
  int N = 0;
  for (QMdiSubWindow* Sub : AMain.MdiArea->subWindowList())
    if (qobject_cast<TBNX_Debug*>(Sub->widget())) ++N;
  return N;
}

// Keeps the GUI thread serving the peer threads' calls until ADone.
template <class F>
bool PumpUntil(F&& ADone) {
  QElapsedTimer T;
  T.start();
  while (!ADone()) {
    if (T.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace

// With "Nur mit Sourcecode" a run is debugged only when a script window holds
// its main source: the host's text, whatever its line ends, has the window's
// checksum.
TEST(BrannixWindows, DebugsOnlyScriptsThatAScriptWindowHolds) {
  const std::filesystem::path AFolder =
      std::filesystem::temp_directory_path() / ("brannix_what_" + std::to_string(::getpid()));
  std::filesystem::create_directories(AFolder);
  // A lock of its own: other tests may hold the shared one.
  ::setenv("XDG_RUNTIME_DIR", AFolder.c_str(), 1);
  ::setenv("BRANNIX_PORT", "0", 1);
  const std::filesystem::path AScript = AFolder / "shown.vis";
  std::ofstream(AScript, std::ios::binary) << "var s : String;\r\ns := 'Gr\xfc\xdf"
                                              "e';\r\n";
  TBNX_Main AMain;
  ASSERT_TRUE(AMain.Listener().Active()) << AMain.Listener().LastError();
  auto* AWait = new TBNX_Wait;
  AMain.MdiArea->addSubWindow(AWait)->show();
  AWait->OpenScript(AScript.string());

  const std::string ADebug = "CONTINUEDEBUG\r\nV\r\nSETSTEPEXPEVAL\r\nF\r\nQUIT\r\n";
  const std::string ARefuse = "CONTINUEDEBUG\r\nF\r\nSETSTEPEXPEVAL\r\nF\r\nQUIT\r\n";
  const struct {
    int What;
    std::vector<std::string> HostLines;  // the main source as the host sends it
    bool AskedForSource;
    std::string Reply;
  } Cases[] = {
      {2,
       {"var s : String;",
        "s := 'Gr\xfc\xdf"
        "e';"},
       true,
       ADebug},
      {2, {"var s : String;", "s := 'Grusse';"}, true, ARefuse},
      {2, {}, true, ARefuse},
      {0, {}, false, ADebug},
      {1, {}, false, ARefuse},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    DebugWhat = C.What;
    const bool ADebugged = C.Reply == ADebug;
    std::atomic<bool> AStarted{false}, ACounted{false}, ADone{false};
    std::string AReceived, AError;
    std::thread AThread([&] {
      try {
        const int Fd = ConnectTcp("127.0.0.1", AMain.Listener().ListeningPort(), 0, AError);
        if (Fd < 0) throw ELineWireError(AError);
        TSocketLineWire AHost(Fd);
        for (;;) {
          const std::string L = AHost.ReadLn();
          AReceived += L + "\r\n";
          if (L == "QUIT") break;
          if (L != "GETMAINSOURCECODE") continue;
          AHost.WriteInteger(int32_t(C.HostLines.size()));
          for (const std::string& H : C.HostLines) AHost.WriteLn(H);
        }
        AStarted = true;
        while (!ACounted) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The end of the run closes its window; a debugged run ends so even
        // when it should not have been debugged.
        if (AReceived.find("CONTINUEDEBUG\r\nF") == std::string::npos) {
          AHost.WriteLn("STOPDEBUG");
          if (AHost.ReadLn() != "QUIT") AError = "no QUIT after STOPDEBUG";
        }
      } catch (const std::exception& E) {
        AError = E.what();
        AStarted = true;
      }
      ADone = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return AStarted.load(); }));
    EXPECT_EQ(DebugWindowCount(AMain), ADebugged ? 1 : 0);
    ACounted = true;
    ASSERT_TRUE(PumpUntil([&] { return ADone.load(); }));
    AThread.join();
    EXPECT_EQ(AError, "");
    EXPECT_EQ(AReceived, (C.AskedForSource ? "GETMAINSOURCECODE\r\n" : "") + C.Reply);
    EXPECT_TRUE(PumpUntil([&] { return AMain.Listener().SessionCount() == 0 && DebugWindowCount(AMain) == 0; }));
  }
  DebugWhat = 0;
  std::filesystem::remove_all(AFolder);
}
