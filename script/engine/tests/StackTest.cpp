// The data stack: growth in chunks, the data limit, frames and levels.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsProgramInfoAccess.h"
#include "script/engine/vsStack.h"

using namespace vindral;
using namespace vindral::testing;

TEST(Stack, LimitsAreCellsOfSixteenBytes) {
  // The limit is given in bytes and kept in cells: 160 / 16 is 10. A part of a cell does not
  // count, so 175 bytes further down also give 10.
  TStack AStack(1, 160);
  EXPECT_EQ(AStack.MaxSize, 10);
  AStack.Push(10);
  EXPECT_EQ(AStack.Capacity(), 10);
  EXPECT_THROW(AStack.Push(1), EScriptError);
  EXPECT_EQ(TStack(1, 175).MaxSize, 10);
  // A chunk size of 0 is raised to 1, as the stack could not grow in steps of nothing.
  EXPECT_EQ(TStack(0, 2147483647).ChunkSize, 1);
}

TEST(Stack, GrowsInChunksAndPoppedCellsAreEmpty) {
  TStack AStack(4096, 2147483647);
  AStack.Push(3);
  // Three cells were asked for, but room is made for a whole chunk.
  EXPECT_EQ(AStack.Capacity(), 4096);
  AStack.Data[2] = Variant(ScriptString(std::string_view("held")));
  AStack.Pop(1);
  EXPECT_EQ(AStack.StackPointer, 2);
  AStack.Push(1);
  // The cell that held the string is handed out again and must come back empty. Otherwise a new
  // local variable would start with a value left by an earlier call.
  EXPECT_TRUE(AStack.Data[2].IsEmpty());
}

TEST(Stack, FramesAndLevels) {
  TStack AStack(16, 1600);
  AStack.Reset();
  AStack.Push(4);
  int Old;
  // Stores the old base in Old and starts a frame at the stack pointer, here 4. PopBp needs that
  // saved value to return to the caller's frame.
  AStack.PushBp(Old);
  EXPECT_EQ(Old, 0);
  EXPECT_EQ(AStack.BasePointer, 4);
  AStack.Push(2);
  EXPECT_EQ(AStack.FrameSize(), 2);
  // Sets the base for level 1 to 4 and returns the one it replaces, which is 0 after Reset.
  EXPECT_EQ(AStack.SwitchFrame(1, 4), 0);
  EXPECT_EQ(AStack.GetBasePointer(1), 4);
  AStack.PopBp(Old);
  // PopBp also drops the two cells pushed inside the frame.
  EXPECT_EQ(AStack.StackPointer, 4);
  EXPECT_EQ(AStack.BasePointer, 0);
  EXPECT_EQ(AStack.NextLevel(3), 4);
  EXPECT_EQ(AStack.MaxLevel, 4);
  // MaxLevel keeps the highest level reached, so going to a lower one leaves it at 4.
  EXPECT_EQ(AStack.NextLevel(0), 1);
  EXPECT_EQ(AStack.MaxLevel, 4);
}

TEST(Stack, ExceedingTheDataLimitIsARuntimeErrorWithText) {
  // 160 bytes are 10 cells: globals and frames of 10 run, 11 do not.
  TvsScriptComponent AScript;
  AScript.Config().MaxDataSize = 160;
  AScript.Config().StackChunkSize = 1;
  ScriptRun AOk = RunScript(
      "var v1, v2, v3, v4, v5, v6, v7, v8: Integer;\n"
      "function F(x: Integer): Integer; begin Result := x; end;\n"
      "v1 := F(1);",
      &AScript);
  EXPECT_EQ(AOk.Messages, "");
  // One global more than above. F's frame takes two cells, so eight globals make 10 and fit, while
  // nine make 11. The position in the message is that of the call.
  ScriptRun Over = RunScript(
      "var v1, v2, v3, v4, v5, v6, v7, v8, v9: Integer;\n"
      "function F(x: Integer): Integer; begin Result := x; end;\n"
      "v1 := F(1);",
      &AScript);
  EXPECT_EQ(Over.Messages, "Runtime Error: Maximal data size exceeded (10 Variants) [line: 3, column: 4]\n");
  // Globals that do not fit stop the run as it begins, before any statement.
  ScriptRun Globals = RunScript("var v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11: Integer;\nPrintLn(1);", &AScript);
  EXPECT_EQ(Globals.Output, "");
  EXPECT_EQ(Globals.Messages, "Runtime Error: Maximal data size exceeded (10 Variants)\n");
}

TEST(Stack, ARefusedPushLeavesTheStackAsItWas) {
  TStack AStack(1, 160);
  AStack.Push(8);
  // 8 + 3 is 11 and over the limit of 10. The pointer must not move before the check.
  EXPECT_THROW(AStack.Push(3), EScriptError);
  EXPECT_EQ(AStack.StackPointer, 8);
  // A host that calls on after one call ran out of room (an event handler
  // after a failed one) finds the frames as they were.
  TvsScriptComponent AScript;
  AScript.Config().MaxDataSize = 160;
  AScript.Config().StackChunkSize = 1;
  std::unique_ptr<TProgram> AProg =
      CompileProgram(AScript,
                     "var g: Integer;\nfunction Big: Integer; var a: array [0..5] of Integer; begin Result := 1; end;\n"
                     "function Small(x: Integer): Integer; begin Result := x + g; end;\ng := 1;");
  ASSERT_EQ(AProg->Msgs->AsInfo(), "");
  AProg->BeginProgram();
  TProgramInfo AInfo = TProgramInfoAccess::Make(AProg->RootTable, AProg.get());
  EXPECT_THROW(AInfo.GetFunc("Big")->Call(), EScriptError);
  // The one cell left is the global g; the refused frame of Big is gone and the call depth is back
  // at 0.
  EXPECT_EQ(AProg->Stack->StackPointer, 1);
  EXPECT_EQ(AProg->CallDepth, 0);
  // The main block is not run here, so g is still 0 and the result is 41, not 42.
  EXPECT_EQ(AInfo.GetFunc("Small")->Call({Variant(41)})->Value().AsInteger(), 41);
  AProg->EndProgram();
}

TEST(Stack, ZeroLimitsMeanNoPracticalLimit) {
  TvsScriptComponent AScript;
  AScript.Config().MaxDataSize = 0;
  AScript.Config().StackChunkSize = 0;
  std::unique_ptr<TProgram> AProg = CompileProgram(AScript, "var x: Integer;");
  EXPECT_EQ(AProg->Stack->MaxSize, 2147483647 / 16);
  EXPECT_EQ(AProg->Stack->ChunkSize, 1);
}
