// The message list: display texts with and without positions, source files
// and line bounds.

#include <gtest/gtest.h>

#include "script/engine/vsErrors.h"

using namespace vindral;

// Drives a message list directly, with no script run, so the expected texts show how the list
// stores and formats entries. Each test builds its own list; those that need positions register
// source files first and put the returned pointers into positions made of character position,
// line, column and file. Messages and files live apart in the list: clearing drops the messages
// and the error state but leaves the files registered.
TEST(Messages, DisplayTextsCarryTheirKindAndPosition) {
  TMsgs AMsgs;
  TSourceFile* Main = AMsgs.RegisterSourceFile(kMainModule, "x");
  TSourceFile* Inc = AMsgs.RegisterSourceFile("Some/Inc.VIS", "y");
  const TScriptPos InMain{3, 2, 5, Main};
  const TScriptPos InInclude{1, 4, 7, Inc};
  AMsgs.AddInfoText("note");
  AMsgs.AddErrorText("plain");
  AMsgs.AddWarningAt(InMain, "careful");
  AMsgs.AddSyntaxError(TScriptPos::Null(), "Circular referencing units detected!");
  AMsgs.AddRuntimeError(InInclude, "boom");
  AMsgs.AddSyntaxError(TScriptPos{1, 1, 1, nullptr}, "nofile");
  ASSERT_EQ(AMsgs.GetMsgCount(), 6);
  EXPECT_EQ(AMsgs.GetMsg(0)->AsInfo(), "Info: note");
  EXPECT_EQ(AMsgs.GetMsg(1)->AsInfo(), "Error: plain");
  // The main module is not named in the bracket, an included file is. A position without a file
  // still gives line and column, and a null position drops the bracket.
  EXPECT_EQ(AMsgs.GetMsg(2)->AsInfo(), "Warning: careful [line: 2, column: 5]");
  EXPECT_EQ(AMsgs.GetMsg(3)->AsInfo(), "Syntax Error: Circular referencing units detected!");
  EXPECT_EQ(AMsgs.GetMsg(4)->AsInfo(), "Runtime Error: boom [line: 4, column: 7, file: " + Inc->SourceFile + "]");
  EXPECT_EQ(AMsgs.GetMsg(5)->AsInfo(), "Syntax Error: nofile [line: 1, column: 1]");
  EXPECT_EQ(AMsgs.GetMsg(4)->AsString(), "boom");
  // Included files register under their full path in lower case.
  EXPECT_EQ(Inc->SourceFile.back(), 's');
  EXPECT_EQ(Inc->SourceFile.front(), '/');
  EXPECT_NE(Inc->SourceFile.find("some/inc.vis"), std::string::npos);
}

TEST(Messages, StoppingAddsRaiseAnErrorCarryingTheText) {
  TMsgs AMsgs;
  try {
    AMsgs.AddSyntaxErrorAndStop(TScriptPos::Null(), "stop");
    FAIL();
  } catch (const EScriptError& E) {
    EXPECT_STREQ(E.what(), "Syntax Error: stop");
  }
  // The stopping calls record their message before they throw, so the three caught exceptions
  // leave three messages in the list.
  EXPECT_THROW(AMsgs.AddErrorTextAndStop("x"), EScriptError);
  EXPECT_THROW(AMsgs.AddRuntimeErrorAndStop(TScriptPos::Null(), "y"), EScriptError);
  EXPECT_EQ(AMsgs.GetMsgCount(), 3);
  EXPECT_TRUE(AMsgs.HasErrors());
  AMsgs.Clear();
  EXPECT_EQ(AMsgs.GetMsgCount(), 0);
  EXPECT_FALSE(AMsgs.HasErrors());
}

TEST(Messages, SourceFilesRegisterOncePerText) {
  TMsgs AMsgs;
  TSourceFile* A = AMsgs.RegisterSourceFile(kMainModule, "text");
  // Name and text together identify a file: the same pair gives back the same pointer, the same
  // name with another text a second entry.
  EXPECT_EQ(AMsgs.RegisterSourceFile(kMainModule, "text"), A);
  TSourceFile* B = AMsgs.RegisterSourceFile(kMainModule, "other");
  EXPECT_NE(B, A);
  EXPECT_EQ(AMsgs.FindSourceFile(kMainModule), A);  // lookups find the first
  EXPECT_EQ(AMsgs.SourceFileCount(), 2);
  AMsgs.Clear();  // messages go, files stay
  EXPECT_EQ(AMsgs.SourceFileCount(), 2);
  EXPECT_EQ(AMsgs.FindSourceFile("nothing.vis"), nullptr);
}

TEST(Messages, LineBoundsOfAPosition) {
  TMsgs AMsgs;
  TSourceFile* F = AMsgs.RegisterSourceFile(kMainModule, "ab\ncde\nf");
  // Positions count from 1: a is 1, the first line feed 3, c is 4, the second feed 7 and f is 8.
  // Line and column stay 0, so the bounds must come from the character position and the text.
  const auto At = [&](int APos) { return TScriptPos{APos, 0, 0, F}; };
  EXPECT_EQ(AMsgs.GetLineStart(At(2)), 1);
  EXPECT_EQ(AMsgs.GetLineStart(At(0)), 1);
  EXPECT_EQ(AMsgs.GetLineStart(At(-1)), -1);
  EXPECT_EQ(AMsgs.GetLineStart(At(5)), 4);
  // The line feed itself starts the following line and ends the current one.
  EXPECT_EQ(AMsgs.GetLineStart(At(3)), 4);
  EXPECT_EQ(AMsgs.GetLineEnd(At(3)), 2);
  EXPECT_EQ(AMsgs.GetLineEnd(At(1)), 2);
  EXPECT_EQ(AMsgs.GetLineEnd(At(5)), 6);
  EXPECT_EQ(AMsgs.GetLineEnd(At(8)), 8);
  // A position past the end is held to the last character, 8, while a negative one gives -1.
  EXPECT_EQ(AMsgs.GetLineEnd(At(99)), 8);
  EXPECT_EQ(AMsgs.GetLineEnd(At(-3)), -1);
}
