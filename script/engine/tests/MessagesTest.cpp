// The message list: display texts with and without positions, source files
// and line bounds.

#include <gtest/gtest.h>

#include "script/engine/vsErrors.h"

using namespace vindral;

TEST(Messages, DisplayTextsCarryTheirKindAndPosition) {
  TMsgs msgs;
  TSourceFile* main = msgs.RegisterSourceFile(kMainModule, "x");
  TSourceFile* inc = msgs.RegisterSourceFile("Some/Inc.VIS", "y");
  const TScriptPos inMain{3, 2, 5, main};
  const TScriptPos inInclude{1, 4, 7, inc};
  msgs.AddInfoText("note");
  msgs.AddErrorText("plain");
  msgs.AddWarningAt(inMain, "careful");
  msgs.AddSyntaxError(TScriptPos::Null(), "Circular referencing units detected!");
  msgs.AddRuntimeError(inInclude, "boom");
  msgs.AddSyntaxError(TScriptPos{1, 1, 1, nullptr}, "nofile");
  ASSERT_EQ(msgs.GetMsgCount(), 6);
  EXPECT_EQ(msgs.GetMsg(0)->AsInfo(), "Info: note");
  EXPECT_EQ(msgs.GetMsg(1)->AsInfo(), "Error: plain");
  EXPECT_EQ(msgs.GetMsg(2)->AsInfo(), "Warning: careful [line: 2, column: 5]");
  EXPECT_EQ(msgs.GetMsg(3)->AsInfo(), "Syntax Error: Circular referencing units detected!");
  EXPECT_EQ(msgs.GetMsg(4)->AsInfo(), "Runtime Error: boom [line: 4, column: 7, file: " + inc->SourceFile + "]");
  EXPECT_EQ(msgs.GetMsg(5)->AsInfo(), "Syntax Error: nofile [line: 1, column: 1]");
  EXPECT_EQ(msgs.GetMsg(4)->AsString(), "boom");
  // Included files register under their full path in lower case.
  EXPECT_EQ(inc->SourceFile.back(), 's');
  EXPECT_EQ(inc->SourceFile.front(), '/');
  EXPECT_NE(inc->SourceFile.find("some/inc.vis"), std::string::npos);
}

TEST(Messages, StoppingAddsRaiseAnErrorCarryingTheText) {
  TMsgs msgs;
  try {
    msgs.AddSyntaxErrorAndStop(TScriptPos::Null(), "stop");
    FAIL();
  } catch (const EScriptError& e) {
    EXPECT_STREQ(e.what(), "Syntax Error: stop");
  }
  EXPECT_THROW(msgs.AddErrorTextAndStop("x"), EScriptError);
  EXPECT_THROW(msgs.AddRuntimeErrorAndStop(TScriptPos::Null(), "y"), EScriptError);
  EXPECT_EQ(msgs.GetMsgCount(), 3);
  EXPECT_TRUE(msgs.HasErrors());
  msgs.Clear();
  EXPECT_EQ(msgs.GetMsgCount(), 0);
  EXPECT_FALSE(msgs.HasErrors());
}

TEST(Messages, SourceFilesRegisterOncePerText) {
  TMsgs msgs;
  TSourceFile* a = msgs.RegisterSourceFile(kMainModule, "text");
  EXPECT_EQ(msgs.RegisterSourceFile(kMainModule, "text"), a);
  TSourceFile* b = msgs.RegisterSourceFile(kMainModule, "other");
  EXPECT_NE(b, a);
  EXPECT_EQ(msgs.FindSourceFile(kMainModule), a);  // lookups find the first
  EXPECT_EQ(msgs.SourceFileCount(), 2);
  msgs.Clear();  // messages go, files stay
  EXPECT_EQ(msgs.SourceFileCount(), 2);
  EXPECT_EQ(msgs.FindSourceFile("nothing.vis"), nullptr);
}

TEST(Messages, LineBoundsOfAPosition) {
  TMsgs msgs;
  TSourceFile* f = msgs.RegisterSourceFile(kMainModule, "ab\ncde\nf");
  const auto at = [&](int pos) { return TScriptPos{pos, 0, 0, f}; };
  EXPECT_EQ(msgs.GetLineStart(at(2)), 1);
  EXPECT_EQ(msgs.GetLineStart(at(0)), 1);
  EXPECT_EQ(msgs.GetLineStart(at(-1)), -1);
  EXPECT_EQ(msgs.GetLineStart(at(5)), 4);
  // The line feed itself starts the following line and ends the current one.
  EXPECT_EQ(msgs.GetLineStart(at(3)), 4);
  EXPECT_EQ(msgs.GetLineEnd(at(3)), 2);
  EXPECT_EQ(msgs.GetLineEnd(at(1)), 2);
  EXPECT_EQ(msgs.GetLineEnd(at(5)), 6);
  EXPECT_EQ(msgs.GetLineEnd(at(8)), 8);
  EXPECT_EQ(msgs.GetLineEnd(at(99)), 8);
  EXPECT_EQ(msgs.GetLineEnd(at(-3)), -1);
}
