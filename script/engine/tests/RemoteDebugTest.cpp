// The debugger hook's stops, breakpoints and watch evaluation, and the host's
// side of the remote-debug protocol over a recorded conversation.

#include <gtest/gtest.h>

#include <functional>

#include "ScriptTestSupport.h"
#include "foundation/remote/LineWire.h"
#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsDebuggerCustom.h"
#include "script/engine/vsRemoteDebugServer.h"

using namespace vindral;

namespace {

// Calls OnStop at each stop with the session, the stop's line and column.
class TStopRecorder : public TvsDebuggerCustom {
 public:
  // May stay empty when a test needs just the positions.
  std::function<void(TvsDebugSession*)> OnStop;
  std::vector<std::pair<int, int>> Stops;

 protected:
  void StartDebug(TvsDebugSession*) override {}
  // The position is recorded before OnStop runs, so a stop counts even when the callback returns
  // early.
  void DoDebug(TvsDebugSession* S) override {
    Stops.emplace_back(S->CurrentExpr->Pos.Line, S->CurrentExpr->Pos.Col);
    if (OnStop) OnStop(S);
  }
  void StopDebug(TvsDebugSession*) override {}
};

// Packs each value into four bytes, highest first, as the wire expects them: 258 becomes 00 00 01
// 02. The cast to unsigned keeps the shift well defined for negative values, so -2 becomes FF FF
// FF FE.
std::string Ints(std::initializer_list<int32_t> AValues) {
  std::string A;
  for (int32_t V : AValues)
    for (int S = 24; S >= 0; S -= 8) A += char(uint32_t(V) >> S);
  return A;
}

}  // namespace

TEST(LineWire, ReadsLinesAndBigEndianIntegers) {
  TMemoryLineWire W("one\r\ntwo\n\r\n" + Ints({1, -2}) + "x\r\r\n");
  // A line may end in CR LF or in a bare LF, and neither is part of the text. Integers follow
  // directly after a line without a separator, so the reads must come in the order of the input.
  EXPECT_EQ(W.ReadLn(), "one");
  EXPECT_EQ(W.ReadLn(), "two");
  EXPECT_EQ(W.ReadLn(), "");
  EXPECT_EQ(W.ReadInteger(), 1);
  EXPECT_EQ(W.ReadInteger(), -2);
  EXPECT_EQ(W.ReadLn(), "x\r");  // only one CR belongs to the line end
  // The input is used up by now, and reading past it throws instead of returning an empty line.
  EXPECT_THROW(W.ReadLn(), ELineWireError);
  W.WriteLn("A");
  W.WriteInteger(258);
  EXPECT_EQ(W.Output(), "A\r\n" + Ints({258}));
}

TEST(LineWire, BoundsLinesAndReportsTheEnd) {
  // The limit of 16384 characters does not count the line end. The case of 100000 characters
  // without a line end reports the length and not the missing end, so the limit is noticed before
  // the input runs out.
  const struct {
    std::string Input;
    const char* Error;  // null: the line reads
  } Cases[] = {
      {std::string(16384, 'a') + "\r\n", nullptr},
      {std::string(16384, 'a') + "\n", nullptr},
      {std::string(16385, 'a') + "\r\n", kWireLineTooLong},
      {std::string(100000, 'a'), kWireLineTooLong},
      {"no end", kWireClosed},
      {"", kWireClosed},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Input.size());
    TMemoryLineWire W(C.Input);
    // One body serves both outcomes. A line that reads must have the full 16384 characters and a
    // null Error. If an exception comes where none is expected, its text is compared with "" and
    // the check fails with that text shown.
    try {
      EXPECT_EQ(W.ReadLn().size(), 16384u);
      EXPECT_EQ(C.Error, nullptr);
    } catch (const ELineWireError& E) {
      EXPECT_STREQ(E.what(), C.Error ? C.Error : "");
    }
  }
  // Two bytes are half of what an integer takes.
  TMemoryLineWire Short("\x01\x02");
  EXPECT_THROW(Short.ReadInteger(), ELineWireError);
}

TEST(DebugSession, TogglingMovesTheLastBreakpointIntoTheGap) {
  TvsDebugSession S(nullptr);
  TSourceFile F;
  for (int L : {1, 2, 3}) EXPECT_TRUE(S.ToggleBreakpoint(&F, L));
  EXPECT_TRUE(S.ToggleBreakpoint(&F, 1));
  ASSERT_EQ(S.Breakpoints.size(), 2u);
  EXPECT_EQ(S.Breakpoints[0].Line, 3);
  EXPECT_EQ(S.Breakpoints[1].Line, 2);
  EXPECT_TRUE(S.ToggleBreakpoint(&F, 2));
  EXPECT_TRUE(S.ToggleBreakpoint(&F, 3));
  EXPECT_TRUE(S.Breakpoints.empty());
}

TEST(DebugHook, StopsOncePerLineAndEvaluatesAtTheStop) {
  TvsScriptComponent AScript;
  std::unique_ptr<TProgram> AProg = CompileProgram(AScript,
                                                   "type TIn = record n : Integer; end;\n"
                                                   "type TOut = record i : TIn; t : array[0..1] of TIn; end;\n"
                                                   "type TNode = class Next : TNode; V : Integer; end;\n"
                                                   "var o : TOut;\nvar n : TNode;\n"
                                                   "n := TNode.Create; n.Next := n; n.V := 4;\n"
                                                   "o.t[1].n := 6;\n");
  ASSERT_EQ(AProg->Msgs->GetMsgCount(), 0) << AProg->Msgs->AsInfo();
  TStopRecorder ADebugger;
  std::vector<std::string> Seen;
  ADebugger.OnStop = [&](TvsDebugSession* S) {
    if (S->CurrentExpr->Pos.Line != 7) return;
    for (const char* E : {"o", "o.t[1].n", "n.V", "n", "o.t[2]", "o.t[-1+1].n"}) Seen.push_back(S->Evaluate(E));
    std::string ADeep;
    // Opens 2000 nested index expressions. The evaluator has to give up with an error text instead
    // of recursing until the native stack runs out.
    for (int I = 0; I < 2000; ++I) ADeep += "o.t[";
    Seen.push_back(S->Evaluate(ADeep));
  };
  AProg->SetDebugger(&ADebugger);
  AProg->Execute();
  EXPECT_EQ(AProg->Msgs->GetMsgCount(), 0) << AProg->Msgs->AsInfo();
  ASSERT_EQ(ADebugger.Stops.size(), 2u);  // line 6 holds three statements
  EXPECT_EQ(ADebugger.Stops[0].first, 6);
  EXPECT_EQ(ADebugger.SessionCount(), 0);
  ASSERT_EQ(Seen.size(), 7u);
  EXPECT_EQ(Seen[0], "[ i : [ n : 0]:TIn, t : [ [ n : 0]:TIn, [ n : 0]:TIn]:]:TOut");
  EXPECT_EQ(Seen[1], "0");
  // Dots lead into records but not into objects: n is an instance of a class, so its field V is
  // refused, although n as a whole can be shown.
  EXPECT_EQ(Seen[2], "Error : not a record");
  // An object that refers to itself is shown to a bounded depth.
  EXPECT_EQ(Seen[3].substr(0, 12), "[ Next : [ N");
  EXPECT_NE(Seen[3].find("..."), std::string::npos);
  // The array has the bounds 0..1, so 2 is just past the end. The index may be an expression: -1+1
  // gives 0 and reads the first element.
  EXPECT_EQ(Seen[4], "Error : index out of bounds");
  EXPECT_EQ(Seen[5], "0");
  EXPECT_EQ(Seen[6], "Error : expression too deep");
}

TEST(RemoteDebugServer, AnswersARecordedConversation) {
  TvsScriptComponent AScript;
  std::unique_ptr<TProgram> AProg = CompileProgram(AScript, "var x : Integer;\nx := 5;\nx := x + 1;\n");
  ASSERT_EQ(AProg->Msgs->GetMsgCount(), 0);
  // The client's side of the whole run, in the order in which the server reads it: one block at
  // the start, one for each stop and one at the end, with QUIT closing each. A command too many or
  // too few would shift everything after it.
  const std::string AInput =
      "SETSTEPEXPEVAL\r\nF\r\nQUIT\r\n"  // start
      "GETVARIABLE\r\nx\r\nSETBREAKPOINT\r\n*MainModule*\r\n" +
      Ints({3}) + "EXECSTATE\r\nRUN\r\nQUIT\r\n" +                      // first stop
      "GETVARIABLE\r\nx\r\nEXECSTATE\r\nRUN\r\nQUIT\r\n" + "QUIT\r\n";  // end
  // The server owns the wire, so the test keeps a plain pointer that is valid for as long as the
  // connection lasts.
  TMemoryLineWire* AWire = nullptr;
  TvsRemoteDebugServer AServer;
  AServer.OnConnect = [&] {
    auto W = std::make_unique<TMemoryLineWire>(AInput);
    AWire = W.get();
    return W;
  };
  AProg->SetDebugger(&AServer);
  AProg->BeginProgram();
  AProg->RunProgram(0);
  // The wire goes with the connection at the end; keep what it wrote.
  ASSERT_NE(AWire, nullptr);
  const std::string AOutput = AWire->Output();
  AProg->EndProgram();
  EXPECT_EQ(AProg->Msgs->GetMsgCount(), 0) << AProg->Msgs->AsInfo();
  EXPECT_EQ(AOutput, "DODEBUG\r\n" + Ints({2, 3, 20}) + "*MainModule*\r\n0\r\nV\r\n" + "DODEBUG\r\n" +
                         Ints({3, 3, 28}) + "*MainModule*\r\n5\r\n");
}
