// The data stack: growth in chunks, the data limit, frames and levels.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "script/engine/vsStack.h"

using namespace vindral;
using namespace vindral::testing;

TEST(Stack, LimitsAreCellsOfSixteenBytes) {
  TStack stack(1, 160);
  EXPECT_EQ(stack.MaxSize, 10);
  stack.Push(10);
  EXPECT_EQ(stack.Capacity(), 10);
  EXPECT_THROW(stack.Push(1), EScriptError);
  EXPECT_EQ(TStack(1, 175).MaxSize, 10);
  EXPECT_EQ(TStack(0, 2147483647).ChunkSize, 1);
}

TEST(Stack, GrowsInChunksAndPoppedCellsAreEmpty) {
  TStack stack(4096, 2147483647);
  stack.Push(3);
  EXPECT_EQ(stack.Capacity(), 4096);
  stack.Data[2] = Variant(ScriptString(std::string_view("held")));
  stack.Pop(1);
  EXPECT_EQ(stack.StackPointer, 2);
  stack.Push(1);
  EXPECT_TRUE(stack.Data[2].IsEmpty());
}

TEST(Stack, FramesAndLevels) {
  TStack stack(16, 1600);
  stack.Reset();
  stack.Push(4);
  int old;
  stack.PushBp(old);
  EXPECT_EQ(old, 0);
  EXPECT_EQ(stack.BasePointer, 4);
  stack.Push(2);
  EXPECT_EQ(stack.FrameSize(), 2);
  EXPECT_EQ(stack.SwitchFrame(1, 4), 0);
  EXPECT_EQ(stack.GetBasePointer(1), 4);
  stack.PopBp(old);
  EXPECT_EQ(stack.StackPointer, 4);
  EXPECT_EQ(stack.BasePointer, 0);
  EXPECT_EQ(stack.NextLevel(3), 4);
  EXPECT_EQ(stack.MaxLevel, 4);
  EXPECT_EQ(stack.NextLevel(0), 1);
  EXPECT_EQ(stack.MaxLevel, 4);
}

TEST(Stack, ExceedingTheDataLimitIsARuntimeErrorWithText) {
  // 160 bytes are 10 cells: globals and frames of 10 run, 11 do not.
  TvsScriptComponent script;
  script.Config().MaxDataSize = 160;
  script.Config().StackChunkSize = 1;
  ScriptRun ok = RunScript("var v1, v2, v3, v4, v5, v6, v7, v8: Integer;\n"
                           "function F(x: Integer): Integer; begin Result := x; end;\n"
                           "v1 := F(1);", &script);
  EXPECT_EQ(ok.Messages, "");
  ScriptRun over = RunScript("var v1, v2, v3, v4, v5, v6, v7, v8, v9: Integer;\n"
                             "function F(x: Integer): Integer; begin Result := x; end;\n"
                             "v1 := F(1);", &script);
  EXPECT_EQ(over.Messages, "Runtime Error: Maximal data size exceeded (10 Variants) [line: 3, column: 4]\n");
  // Globals that do not fit stop the run as it begins, before any statement.
  ScriptRun globals = RunScript("var v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11: Integer;\nPrintLn(1);", &script);
  EXPECT_EQ(globals.Output, "");
  EXPECT_EQ(globals.Messages, "Runtime Error: Maximal data size exceeded (10 Variants)\n");
}

TEST(Stack, ARefusedPushLeavesTheStackAsItWas) {
  TStack stack(1, 160);
  stack.Push(8);
  EXPECT_THROW(stack.Push(3), EScriptError);
  EXPECT_EQ(stack.StackPointer, 8);
  // A host that calls on after one call ran out of room (an event handler
  // after a failed one) finds the frames as they were.
  TvsScriptComponent script;
  script.Config().MaxDataSize = 160;
  script.Config().StackChunkSize = 1;
  std::unique_ptr<TProgram> prog = script.Compile(
      "var g: Integer;\nfunction Big: Integer; var a: array [0..5] of Integer; begin Result := 1; end;\n"
      "function Small(x: Integer): Integer; begin Result := x + g; end;\ng := 1;");
  ASSERT_EQ(prog->Msgs->AsInfo(), "");
  prog->BeginProgram();
  TProgramInfo info(prog->RootTable, prog.get());
  EXPECT_THROW(info.GetFunc("Big")->Call(), EScriptError);
  EXPECT_EQ(prog->Stack->StackPointer, 1);
  EXPECT_EQ(prog->CallDepth, 0);
  EXPECT_EQ(info.GetFunc("Small")->Call({Variant(41)})->Value().AsInteger(), 41);
  prog->EndProgram();
}

TEST(Stack, ZeroLimitsMeanNoPracticalLimit) {
  TvsScriptComponent script;
  script.Config().MaxDataSize = 0;
  script.Config().StackChunkSize = 0;
  std::unique_ptr<TProgram> prog = script.Compile("var x: Integer;");
  EXPECT_EQ(prog->Stack->MaxSize, 2147483647 / 16);
  EXPECT_EQ(prog->Stack->ChunkSize, 1);
}
