// The rules the debugger's windows apply, and the lock of its open window.

#include <gtest/gtest.h>

#include <cmath>

#include "debugger/UnConfigInfo.h"
#include "debugger/remote/UnCheckSum.h"
#include "debugger/remote/vsRemoteDebugClient.h"
#include "foundation/remote/DebuggerLock.h"
#include "foundation/remote/LineWire.h"

using namespace vindral;

// The name ends at the first colon, even when the value or the name part has more of them, and
// loses the blanks around it; a line with nothing before the colon gives an empty name.
TEST(BrannixRules, CutsWatchNamesAndShowsPositions) {
  const struct {
    const char* Line;
    const char* Name;
  } Cases[] = {{"x : 5", "x"}, {"  r.a : [ a : 1]:TRec", "r.a"}, {"a:b : 3", "a"}, {"x : ", "x"}, {" : 1", ""}};
  for (const auto& C : Cases) EXPECT_EQ(WatchName(C.Line), C.Name) << C.Line;
  EXPECT_EQ(PositionText(3, 5, "*MainModule*"), "Zeile: 3 Spalte: 5 Source: *MainModule*");
}

// The expected bytes hold ö and ß as the single bytes F6 and DF. The literal is split after \xdf
// because the "e" that follows is a hex digit and would be read into the escape.
TEST(BrannixRules, ChecksumsTheWindows1252LinesWithCrLf) {
  // A file's text and the host's text (lines each with CR LF) agree, in
  // whatever line ends the file has.
  const std::string AWant = MD5Hex(
      "a := 'Gr\xf6\xdf"
      "e';\r\nb;\r\n");
  // The three texts differ in LF, CR LF and a lone CR, and in whether the last line is ended; all
  // must hash as two lines that each end in CR LF.
  for (const char* T : {"a := 'Größe';\nb;", "a := 'Größe';\r\nb;\r\n", "a := 'Größe';\rb;\n"})
    EXPECT_EQ(ScriptChecksum(T), AWant) << T;
}

TEST(BrannixRules, ColoursTheStopBlueOverABreakpoint) {
  TvsRemoteDebugClient AClient;
  // The explicit length of 12 keeps the zero bytes, at which a plain C string would end. They form
  // three four-byte numbers, each 1 with the high byte first.
  std::string AIn = "DODEBUG\r\n" + std::string("\0\0\0\1\0\0\0\1\0\0\0\1", 12) + "m\r\nV\r\nV\r\n";
  AClient.OnDebug = [](TRemoteProgram* P, TRemoteExpr*, TDebugSession*) {
    P->SetBreakpoint("m", 2);
    P->SetBreakpoint("m", 4);
    EXPECT_EQ(LineColourOf(P, "m", 2, "m", 4), TLineColour::Breakpoint);
    EXPECT_EQ(LineColourOf(P, "m", 4, "m", 4), TLineColour::Stop);
    EXPECT_EQ(LineColourOf(P, "other", 2, "m", 4), TLineColour::None);
    EXPECT_EQ(LineColourOf(P, "m", 3, "m", 4), TLineColour::None);
  };
  AClient.ServeConnection(std::make_unique<TMemoryLineWire>(AIn));
}

// The bars keep their colours; the text on them contrasts, and the caret's
// line stands out from the plain ones.
TEST(BrannixRules, LinesKeepTheirBarsWithReadableTextAndAVisibleCaretLine) {
  // Brightness of a 0xRRGGBB colour from 0 to 255. Pure blue comes to about 29, so with the limit
  // of 70 below its text must be brighter than 99.
  auto Luma = [](uint32_t C) { return 0.299 * (C >> 16 & 255) + 0.587 * (C >> 8 & 255) + 0.114 * (C & 255); };
  EXPECT_EQ(LineLookOf(TLineColour::Stop, false).Background, 0x0000FFu);
  EXPECT_EQ(LineLookOf(TLineColour::Breakpoint, false).Background, 0xFF0000u);
  EXPECT_EQ(LineLookOf(TLineColour::None, false).Background, 0xFFFFFFu);
  for (TLineColour C : {TLineColour::None, TLineColour::Breakpoint, TLineColour::Stop})
    for (bool Caret : {false, true}) {
      const TLineLook L = LineLookOf(C, Caret);
      EXPECT_GT(std::abs(Luma(L.Background) - Luma(L.Text)), 70.0) << int(C) << " " << Caret;
    }
  // The caret leaves the blue stop bar as it is, but must take a plain line off pure white.
  EXPECT_EQ(LineLookOf(TLineColour::Stop, true).Background, 0x0000FFu);
  EXPECT_NE(LineLookOf(TLineColour::None, true).Background, 0xFFFFFFu);
}

TEST(DebuggerLock, ShowsWhileTheWindowIsOpen) {
  EXPECT_FALSE(DebuggerWindowOpen());
  {
    TDebuggerLock ALock;
    ASSERT_TRUE(ALock.Held());
    EXPECT_TRUE(DebuggerWindowOpen());
    // A second lock in the same process must fail while the first lives, so the lock cannot merely
    // tell processes apart.
    TDebuggerLock ASecond;
    EXPECT_FALSE(ASecond.Held());
  }
  // Both locks are destroyed at the end of the block, which must free the window's mark again.
  EXPECT_FALSE(DebuggerWindowOpen());
}
