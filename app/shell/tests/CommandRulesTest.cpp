// The command rules without a window: selection presets, the store's
// popup, hot keys, delays, the debugger
// address, the blend of "Optimieren" and a scan into a document.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>

#include "app/document/Document.h"
#include "app/shell/CommandRules.h"
#include "app/shell/ScanCommands.h"
#include "app/shell/ShellServices.h"
#include "imaging/model/PxMask.h"

namespace vindral {
namespace {

// Tag is the index into SelectionPresets(): 0 to 9 are fixed sizes, 10 to 25 are ratios taken from
// the current selection. A fixed size is centred, so 640 x 480 on 1000 x 800 starts at (1000 -
// 640) / 2 = 180 and (800 - 480) / 2 = 160.
TEST(CommandRules, SelectionPresetsPlaceTheRectangle) {
  struct Case {
    int Tag, ImageW, ImageH;
    bool HasSel;
    // The corners are inclusive: 10 to 409 is a selection 400 pixels wide.
    int X1, Y1, X2, Y2;
    TAdjustResult Result;
    int Left, Top, Width, Height;
  } Cases[] = {
      {0, 1000, 800, false, 0, 0, 0, 0, TAdjustResult::Ok, 180, 160, 640, 480},
      {0, 600, 800, false, 0, 0, 0, 0, TAdjustResult::TooSmall, 0, 0, 0, 0},
      {5, 480, 640, false, 0, 0, 0, 0, TAdjustResult::Ok, 0, 0, 480, 640},
      {9, 1200, 1600, true, 5, 5, 9, 9, TAdjustResult::Ok, 0, 0, 1200, 1600},
      // 4/3 keeping the width: top 10 + 49 - 150 = -91, clamped to 0.
      {14, 500, 400, true, 10, 10, 409, 109, TAdjustResult::Ok, 10, 0, 400, 300},
      // 4/3 keeping the height: width MulDiv(100, 4, 3) = 133, left 10 + 199 - 66.
      {15, 500, 400, true, 10, 10, 409, 109, TAdjustResult::Ok, 143, 10, 133, 100},
      // 1/2 keeping the width: the height grows past the image.
      {18, 500, 400, true, 0, 0, 299, 99, TAdjustResult::TooSmall, 0, 0, 0, 0},
      // 2/1 keeping the width: top 250 + 24 - 25.
      {10, 300, 300, true, 200, 250, 299, 299, TAdjustResult::Ok, 200, 249, 100, 50},
      // Pushed back inside at the bottom (top 277) and at the right (left 257).
      {10, 300, 300, true, 250, 280, 299, 299, TAdjustResult::Ok, 250, 275, 50, 25},
      {11, 300, 300, true, 295, 0, 299, 39, TAdjustResult::Ok, 220, 0, 80, 40},
      {12, 300, 300, false, 0, 0, 0, 0, TAdjustResult::NeedsSelection, 0, 0, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(SelectionPresets()[size_t(C.Tag)].Caption);
    TAdjustRect R;
    ASSERT_EQ(AdjustSelection(C.Tag, C.ImageW, C.ImageH, C.HasSel, C.X1, C.Y1, C.X2, C.Y2, R), C.Result);
    // The zeros in the rows that are not Ok are fillers, so the rectangle is not compared there.
    if (C.Result != TAdjustResult::Ok) continue;
    EXPECT_EQ(R.Left, C.Left);
    EXPECT_EQ(R.Top, C.Top);
    EXPECT_EQ(R.Width, C.Width);
    EXPECT_EQ(R.Height, C.Height);
  }
  // Ten sizes and sixteen ratios. The tags index this table directly, so an entry put in the
  // middle would shift the meaning of those after it.
  EXPECT_EQ(SelectionPresets().size(), 26u);
  EXPECT_STREQ(SelectionPresets()[25].Caption, "4/5 (Höhe beibehalten)");
}

// Restore and Clear follow the slot alone, the three combining entries need both a filled slot and
// a selection, and Save stays on in all four rows.
TEST(CommandRules, StorePopupOffersWhatTheSlotAllows) {
  struct Case {
    bool Slot, Sel;
    TStorePopupState S;
  } Cases[] = {
      {false, false, {true, false, false, false, false, false}},
      {false, true, {true, false, false, false, false, false}},
      {true, false, {true, true, false, false, false, true}},
      {true, true, {true, true, true, true, true, true}},
  };
  for (const Case& C : Cases) {
    const TStorePopupState S = StorePopupState({.SlotHoldsMask = C.Slot, .ViewHasSelection = C.Sel});
    // The tuples compare the six flags in one expectation without needing a comparison operator on
    // the struct.
    EXPECT_EQ(std::tie(S.Save, S.Restore, S.Add, S.Subtract, S.Intersect, S.Clear),
              std::tie(C.S.Save, C.S.Restore, C.S.Add, C.S.Subtract, C.S.Intersect, C.S.Clear))
        << C.Slot << C.Sel;
  }
}

// Integer division leaves a rest, and the last window takes it: 800 / 3 = 266, so the third column
// starts at 532 and is 268 wide. Horizontal puts the windows one above the other at full width; no
// windows give an empty list.
TEST(CommandRules, TilingSharesTheAreaOut) {
  struct Case {
    int Count, W, H;
    bool Horizontal;
    std::vector<std::array<int, 4>> Rects;
  } Cases[] = {
      {0, 800, 600, true, {}},
      {1, 800, 600, false, {{0, 0, 800, 600}}},
      {3, 800, 600, true, {{0, 0, 800, 200}, {0, 200, 800, 200}, {0, 400, 800, 200}}},
      {3, 800, 601, false, {{0, 0, 266, 601}, {266, 0, 266, 601}, {532, 0, 268, 601}}},
  };
  for (const Case& C : Cases) {
    const auto R = TileWindows(C.Count, C.W, C.H, C.Horizontal);
    // Must stop the test on a mismatch, because the loop indexes both lists by the size of one.
    ASSERT_EQ(R.size(), C.Rects.size());
    for (size_t I = 0; I < R.size(); ++I)
      EXPECT_EQ((std::array<int, 4>{R[I].Left, R[I].Top, R[I].Width, R[I].Height}), C.Rects[I]) << C.Count << I;
  }
}

// The key code is 111 plus the number of the F key, so F11 gives 122. The text must match exactly:
// Ctrl is known only under its German name Strg, and a leading zero as in F01 is refused.
TEST(CommandRules, CaptureHotkeysAndDelay) {
  struct Case {
    const char* Text;
    bool Ok;
    TCaptureModifier Mod;
    int VK;
  } Cases[] = {
      {"F11", true, TCaptureModifier::None, 122},
      {"Strg+F10", true, TCaptureModifier::Ctrl, 121},
      {"Shift+F1", true, TCaptureModifier::Shift, 112},
      {"Alt+F12", true, TCaptureModifier::Alt, 123},
      {"F13", false, {}, 0},
      {"F0", false, {}, 0},
      {"Fx", false, {}, 0},
      {"Ctrl+F2", false, {}, 0},
      {"", false, {}, 0},
      {"F", false, {}, 0},
      {"F01", false, {}, 0},
      {"Strg+", false, {}, 0},
  };
  for (const Case& C : Cases) {
    TCaptureHotkey K;
    ASSERT_EQ(ParseCaptureHotkey(C.Text, K), C.Ok) << C.Text;
    if (!C.Ok) continue;
    EXPECT_EQ(K.Modifier, C.Mod) << C.Text;
    EXPECT_EQ(K.VirtualKey(), C.VK) << C.Text;
  }
  const auto List = CaptureHotkeyList();
  // Four blocks of twelve keys: plain, Shift, Alt, Strg. Alt+F1 is therefore entry 2 * 12 = 24.
  ASSERT_EQ(List.size(), 48u);
  EXPECT_EQ(List[0], "F1");
  EXPECT_EQ(List[12], "Shift+F1");
  EXPECT_EQ(List[24], "Alt+F1");
  EXPECT_EQ(List[47], "Strg+F12");
  // What the list offers must be readable by the parser, or a choice from it could not be used.
  for (const std::string& E : List) {
    TCaptureHotkey K;
    EXPECT_TRUE(ParseCaptureHotkey(E, K)) << E;
  }
  // Delays are clamped to 1 to 99 seconds, so 0 and -5 become 1, and 100 becomes 99.
  for (auto [Stored, Used] : {std::pair{0, 1}, {-5, 1}, {1, 1}, {3, 3}, {99, 99}, {100, 99}, {86400, 99}})
    EXPECT_EQ(CaptureDelaySeconds(Stored), Used) << Stored;
}

TEST(CommandRules, DebuggerAddressLosesItsPadding) {
  EXPECT_EQ(DebuggerAddressText("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(DebuggerAddressText("192.168.  1. 20"), "192.168.1.20");
  EXPECT_EQ(DebuggerAddressText("  1.  2.  3.  4"), "1.2.3.4");
}

// A set mask weighs the second value three to one, (100 + 3 * 200) / 4 = 175; a clear one weighs
// the first seven to one, 900 / 8 = 112 after truncation. Two values of 255 must stay 255 and not
// wrap.
TEST(CommandRules, OptimiseBlendsByTheEdgeMask) {
  EXPECT_EQ(OptimiseBlend(100, 200, 1), (100 + 600) / 4);
  EXPECT_EQ(OptimiseBlend(100, 200, 0), (700 + 200) / 8);
  EXPECT_EQ(OptimiseBlend(255, 255, 0), 255);
  EXPECT_EQ(OptimiseBlend(255, 255, 9), 255);
}

// A scan names the document after its number; a cancel leaves it as it
// was, a fault is a failure.
TEST(CommandRules, AScanFillsTheDocumentOrSaysWhetherItFailed) {
  const struct {
    const char* Name;
    std::function<bool(TPxBitmap&)> Source;
    bool Scanned, Failed;
  } Cases[] = {
      {"scanned",
       [](TPxBitmap& B) {
         B.Allocate(8, 6, px24RGB);
         return true;
       },
       true, false},
      {"cancelled", [](TPxBitmap&) { return false; }, false, false},
      {"scanner fault", [](TPxBitmap&) -> bool { throw std::runtime_error("device gone"); }, false, true},
  };
  for (const auto& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    // The scan reaches its source through this shared service, so each row puts in its own.
    ShellServices().AcquireImage = AC.Source;
    TDocument ADoc;
    // Name and size differ from what a scan gives, so an untouched document can be told from a
    // filled one.
    ADoc.New("Unbenannt", 3, 3, 72, 0);
    ADoc.SetModified(false);
    const TScanOutcome R = ScanIntoDocument(ADoc, 4);
    EXPECT_EQ(R.Scanned, AC.Scanned);
    EXPECT_EQ(R.Failed, AC.Failed);
    EXPECT_EQ(ADoc.FileName(), AC.Scanned ? "Scan 4" : "Unbenannt");
    EXPECT_EQ(ADoc.Bitmap()->Width(), AC.Scanned ? 8 : 3);
    EXPECT_EQ(ADoc.Modified(), AC.Scanned);
  }
  // The service outlives the test; without the reset the throwing source of the last row would
  // stay in place.
  ShellServices().AcquireImage = nullptr;
}

}  // namespace
}  // namespace vindral
