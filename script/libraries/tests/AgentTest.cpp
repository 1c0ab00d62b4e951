// The character library over a fake host: what the host is asked to load,
// the calls the character gets, the request identifiers scripts see and
// the waiting methods' ends.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "script/engine/vsClassesLib.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsHostProgram.h"
#include "script/libraries/agent/Agent.h"
#include "script/libraries/agent/vsQHAgentLib.h"
#include "script/libraries/qhlib/vsQHLib.h"

namespace {

using namespace vindral;

// Runs small scripts against a fake character control and compares what they print and what the
// control was asked to do. RunAgent puts a script text between creating and freeing a TAgent,
// compiles and executes it and returns its output. THostScope installs a TFakeHost for one test;
// the characters it loads turn their actions into lines of text in the host's Calls. Request
// identifiers come from the host's NextId, which loading and actions share, so an expected number
// depends on how many requests came before.
struct TFakeRequest : IAgentRequest {
  int32_t FId, FStatus;
  TFakeRequest(int32_t AId, int32_t AStatus) : FId(AId), FStatus(AStatus) {}
  int32_t Id() const override { return FId; }
  int32_t Status() const override { return FStatus; }
};

struct TFakeHost;

// Records its actions without carrying them out: MoveTo leaves Left and Top as they are, only
// SetProperty changes them. The size of 128 by 128 is behind the offset of 64 in the expected
// positions.
struct TFakeCharacter : IAgentCharacter {
  TFakeHost& Host;
  std::map<std::string, Variant> Props;
  explicit TFakeCharacter(TFakeHost& H) : Host(H) {
    Props["Width"] = Variant(int32_t(128));
    Props["Height"] = Variant(int32_t(128));
    Props["Left"] = Variant(int32_t(0));
    Props["Top"] = Variant(int32_t(0));
    Props["Name"] = Variant("Robby");
    Props["Visible"] = Variant(true);
  }
  TAgentRequest Call(const std::string& What);
  // Not in sorted order, so the order seen in the PlayNext test must come from the library.
  std::vector<std::string> AnimationNames() override { return {"wave", "Blink", "Acknowledge"}; }
  TAgentRequest Play(const std::string& A) override { return Call("Play " + A); }
  TAgentRequest Show(bool Fast) override { return Call(Fast ? "Show fast" : "Show"); }
  TAgentRequest Hide(bool Fast) override { return Call(Fast ? "Hide fast" : "Hide"); }
  TAgentRequest Speak(const std::string& T, const std::string& W) override { return Call("Speak " + T + "|" + W); }
  TAgentRequest Think(const std::string& T) override { return Call("Think " + T); }
  TAgentRequest GestureAt(int16_t X, int16_t Y) override {
    return Call("GestureAt " + std::to_string(X) + "," + std::to_string(Y));
  }
  TAgentRequest MoveTo(int16_t X, int16_t Y, int32_t S) override {
    return Call("MoveTo " + std::to_string(X) + "," + std::to_string(Y) + "," + std::to_string(S));
  }
  bool Activate(int32_t State) override { return State == 1; }
  // Throws whatever the host's flags say and leaves no entry in Calls; a script calling it must
  // still run on.
  void StopAll(const std::string&) override { throw std::runtime_error("stop fails"); }
  Variant Property(const std::string& N) override;
  void SetProperty(const std::string& N, const Variant& V) override { Props[N] = V; }
};

struct TFakeHost : IAgentHost {
  std::vector<std::string> Calls;
  int32_t NextId = 100, Status = 0;
  bool Fails = false;
  bool PropertiesFail = false;
  bool Available() override { return true; }
  // Loading does not go through Call, so it succeeds even when Fails is set. It takes the next
  // identifier: with NextId at 100 the load gets 100 and the first action 101.
  std::unique_ptr<IAgentCharacter> Load(const std::string& Id, const std::string& File, TAgentRequest& R) override {
    Calls.push_back("Load " + Id + " " + File);
    R = std::make_shared<TFakeRequest>(NextId++, 0);
    return std::make_unique<TFakeCharacter>(*this);
  }
  void Unload(const std::string& Id) override { Calls.push_back("Unload " + Id); }
};

// The text is recorded before the failure is thrown, so a refused action still shows in Calls, but
// it uses up no identifier.
TAgentRequest TFakeCharacter::Call(const std::string& What) {
  Host.Calls.push_back(What);
  if (Host.Fails) throw std::runtime_error("control call fails");
  return std::make_shared<TFakeRequest>(Host.NextId++, Host.Status);
}

// PropertiesFail affects reading only. A name without an entry reads as integer 0.
Variant TFakeCharacter::Property(const std::string& N) {
  if (Host.PropertiesFail) throw std::runtime_error("character unknown");
  return Props.count(N) ? Props[N] : Variant(int32_t(0));
}

// Compile messages are appended to the output, so a script that does not compile fails the
// comparison with the reason in it. The A.Free at the script's end is what adds the closing Hide
// and Unload to Calls.
std::string RunAgent(const std::string& AText) {
  TvsScriptComponent AScript;
  TvsClassesLib AClasses;
  AClasses.SetScript(&AScript);
  TvsQHLib ALib;
  ALib.SetScript(&AScript);
  TvsQHAgentLib AAgent;
  AAgent.SetScript(&AScript);
  std::string AOut;
  TvsProgram P = TvsProgram::Compile(
      AScript,
      "function BoolToStr(B: Boolean): String;\nbegin\n  if B then Result := 'True' else Result := 'False';\nend;\n"
      "var A: TAgent;\nvar N: Integer;\nA := TAgent.Create;\n" +
          AText + "\nA.Free;\n");
  if (P.Msgs().GetMsgCount() == 0) {
    P.Execute();
    AOut = P.ResultText();
    for (size_t At = AOut.find('\r'); At != std::string::npos; At = AOut.find('\r')) AOut.erase(At, 1);
  }
  AOut += P.MsgsText();
  AAgent.SetScript(nullptr);
  ALib.SetScript(nullptr);
  return AOut;
}

// The destructor takes the host back before its member Host is destroyed, so no pointer to a dead
// host is left for the next test.
struct THostScope {
  TFakeHost Host;
  THostScope() { SetAgentHost(&Host); }
  ~THostScope() { SetAgentHost(nullptr); }
};

TEST(Agent, WithoutAHostNothingLoadsAndEveryActionGivesMinusOne) {
  EXPECT_EQ(
      RunAgent("PrintLn(IntToStr(A.Width) + '|' + A.Name + '|' + BoolToStr(A.Visible));\n"
               "PrintLn(IntToStr(A.Load('Robby')) + ' ' + IntToStr(A.Play('Wave')) + ' ' + IntToStr(A.PlayNext) + ' '"
               " + IntToStr(A.WaitForComplete) + ' ' + IntToStr(A.WaitForStart) + ' ' + BoolToStr(A.CheckComplete)"
               " + ' ' + BoolToStr(A.Activate(1)));\n"
               "A.Width := 5; A.StopAll('Play'); PrintLn(IntToStr(A.Width));"),
      "0||False\n-1 -1 -1 -1 -1 False False\n0\n");
}

TEST(Agent, LoadDerivesFileAndIdentifierAndUnloadHidesFirst) {
  THostScope S;
  // Loading again first hides and unloads the character in place. The Hide takes an identifier
  // too, hence the steps of two: load 100, hide 101, load 102, hide 103, load 104.
  EXPECT_EQ(RunAgent("PrintLn(IntToStr(A.Load('Robby')));\nPrintLn(IntToStr(A.Load('/tmp/x.y/Robby.txt')));\n"
                     "PrintLn(IntToStr(A.Load('Merlin')));"),
            "100\n102\n104\n");
  const std::vector<std::string> Expected = {"Load Robby Robby.acs",          "Hide", "Unload Robby",
                                             "Load Robby /tmp/x.y/Robby.acs", "Hide", "Unload Robby",
                                             "Load Merlin Merlin.acs",        "Hide", "Unload Merlin"};
  EXPECT_EQ(S.Host.Calls, Expected);
}

TEST(Agent, ActionsReachTheCharacterWithTheirArguments) {
  THostScope S;
  // MoveTo takes off half the character's size and wraps to 16 bits: 400 gives 336, and 70000 - 64
  // = 69936 gives 4400. GestureAt only wraps, so 40000 becomes -25536. An empty Call means the
  // host must see no action.
  const struct {
    const char* Script;
    const char* Call;
    const char* Printed;
  } ACases[] = {
      {"A.Gesture(0)", "Play GestureDown", "101"},
      {"A.Gesture(3)", "Play GestureTop", "101"},
      {"A.Gesture(4)", "", "-1 False"},
      {"A.MoveTo(400, 300, 0)", "MoveTo 336,236,0", "101"},
      {"A.MoveTo(70000, 0, 5)", "MoveTo 4400,-64,5", "101"},
      {"A.GestureAt(-3, 40000)", "GestureAt -3,-25536", "101"},
      {"A.GestureAtControl(nil)", "", "-1 False"},
      {"A.MoveToControl(0, 10, nil)", "", "-1 False"},
      {"A.Speak('Hallo', 'a.wav')", "Speak Hallo|a.wav", "101"},
      {"A.Think('Hm')", "Think Hm", "101"},
      {"A.Show(True)", "Show fast", "101"},
      {"A.Hide(False)", "Hide", "101"},
  };
  for (const auto& C : ACases) {
    S.Host.Calls.clear();
    S.Host.NextId = 100;
    const std::string AOut =
        RunAgent(std::string("A.Load('Robby');\nN := ") + C.Script +
                 ";\nif N = -1 then PrintLn('-1 ' + BoolToStr(A.CheckComplete)) else PrintLn(IntToStr(N));");
    EXPECT_EQ(AOut, std::string(C.Printed) + "\n") << C.Script;
    std::vector<std::string> ACalls = {"Load Robby Robby.acs"};
    if (*C.Call) ACalls.push_back(C.Call);
    ACalls.insert(ACalls.end(), {"Hide", "Unload Robby"});
    EXPECT_EQ(S.Host.Calls, ACalls) << C.Script;
  }
}

TEST(Agent, PlayNextWalksTheSortedNamesAndWraps) {
  THostScope S;
  EXPECT_EQ(
      RunAgent(
          "var L: TStringList;\nL := TStringList.Create;\nA.AnimationList(L);\nA.Load('Robby');\nA.AnimationList(L);\n"
          "A.AnimationList(nil);\nPrintLn(L.CommaText);\nA.PlayNext; A.PlayNext; A.PlayNext; A.PlayNext;\n"
          "A.PlayRandom; A.PlayNext; L.Free;"),
      "Acknowledge,Blink,wave\n");
  ASSERT_EQ(S.Host.Calls.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(S.Host.Calls.begin() + 1, S.Host.Calls.begin() + 5),
            (std::vector<std::string>{"Play Acknowledge", "Play Blink", "Play wave", "Play Acknowledge"}));
  const std::vector<std::string> ANames = {"Play Acknowledge", "Play Blink", "Play wave"};
  const auto At = std::find(ANames.begin(), ANames.end(), S.Host.Calls[5]);
  ASSERT_NE(At, ANames.end());
  // The random pick may be any of the three; PlayNext must go on from it, with the remainder
  // leading from the last name back to the first.
  EXPECT_EQ(S.Host.Calls[6], ANames[size_t(At - ANames.begin() + 1) % 3]);
}

TEST(Agent, FailingCallsGiveMinusOneAndPropertiesKeepTheirPlace) {
  THostScope S;
  S.Host.Fails = true;
  // Properties bypass Call, so they work although the actions fail. Pos is the centre: 400,300 is
  // stored as Left 336 and Top 236 and reads back as 400,300. The width wraps at 16 bits, 65600 -
  // 65536 = 64.
  EXPECT_EQ(
      RunAgent(
          "PrintLn(IntToStr(A.Load('Robby')) + ' ' + IntToStr(A.Play('x')) + ' ' + BoolToStr(A.CheckComplete)"
          " + ' ' + BoolToStr(A.Activate(1)) + BoolToStr(A.Activate(0)));\nA.StopAll('');\n"
          "var P: TPoint;\nP.X := 400; P.Y := 300; A.Pos := P;\n"
          "PrintLn(IntToStr(A.Left) + ',' + IntToStr(A.Top) + ' ' + IntToStr(A.Pos.X) + ',' + IntToStr(A.Pos.Y));\n"
          "A.Width := 65600; A.Name := 'Rob'; PrintLn(IntToStr(A.Width) + ' ' + A.Name + ' ' + BoolToStr(A.Visible));"),
      "100 -1 False TrueFalse\n336,236 400,300\n64 Rob True\n");
}

TEST(Agent, AMoveWhoseSizeCannotBeReadMakesNoRequest) {
  THostScope S;
  TvsAgent A;
  ASSERT_EQ(A.Load("Robby"), 100);
  S.Host.PropertiesFail = true;
  const TAgentRect R{10, 20, 100, 50};
  EXPECT_EQ(A.MoveTo(400, 300, 0), -1);
  EXPECT_EQ(A.MoveToRect(0, 10, &R), -1);
  EXPECT_FALSE(A.CheckComplete());
  // Reading a property still lets the control's error through.
  EXPECT_THROW(A.Property("Width", Variant(int32_t(0))), std::runtime_error);
  S.Host.PropertiesFail = false;
  // Identifier 101 shows that the refused moves never reached the host. Position 6 gives the far
  // corner, 10 + 100 and 20 + 50, with the character's size not taken off.
  EXPECT_EQ(A.MoveToRect(6, 10, &R), 101);
  EXPECT_EQ(S.Host.Calls.back(), "MoveTo 110,70,10");
}

TEST(Agent, WaitingEndsForEveryStatus) {
  THostScope S;
  // A request keeps the status it was made with, so the waits have to return although it never
  // changes. CheckComplete is true for 0 and 1 and false for 3.
  for (const int32_t AStatus : {0, 1, 3}) {
    S.Host.Status = AStatus;
    EXPECT_EQ(
        RunAgent("A.Load('Robby');\nA.Play('x');\nPrintLn(IntToStr(A.WaitForComplete) + ' ' + IntToStr(A.WaitForStart)"
                 " + ' ' + BoolToStr(A.CheckComplete));"),
        std::to_string(AStatus) + " " + std::to_string(AStatus) + " " + (AStatus == 3 ? "False" : "True") + "\n");
  }
}

}  // namespace
