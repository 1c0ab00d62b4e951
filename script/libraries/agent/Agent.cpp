/*
 * Carries out script actions on one animated character and keeps the request of the latest one. An
 * action runs through Act, which turns a missing character or an exception into a null request,
 * and then through Track, which stores the request in FLast and gives back its identifier.
 * CheckComplete and the two waiting methods look at FLast alone, so they only know the last
 * action. The host is a single pointer shared by all agents.
 */
#include "script/libraries/agent/Agent.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "foundation/files/Paths.h"
#include "script/engine/vsAnsiText.h"

namespace vindral {

namespace {

class TNoAgentHost : public IAgentHost {
 public:
  bool Available() override { return false; }
  std::unique_ptr<IAgentCharacter> Load(const std::string&, const std::string&, TAgentRequest&) override {
    return nullptr;
  }
  void Unload(const std::string&) override {}
};

// A function-local static is set up at first use, so a host can be installed at any point of
// program start. Null means that none is installed.
IAgentHost*& Installed() {
  static IAgentHost* AHost = nullptr;
  return AHost;
}

// Keeps the low 16 bits, as a character takes its coordinates as int16_t: 40000 becomes -25536.
int16_t Cut(int32_t V) {
  return int16_t(uint16_t(uint32_t(V)));
}

}  // namespace

std::function<void()> TvsAgent::ProcessMessages;
std::function<bool(const Variant&, TAgentRect&)> TvsAgent::ControlRect;

IAgentHost& AgentHost() {
  static TNoAgentHost ANone;
  return Installed() ? *Installed() : ANone;
}

// The pointer is not owned. The host has to outlive every agent with a loaded character, since
// their destructors call it again.
void SetAgentHost(IAgentHost* AHost) {
  Installed() = AHost;
}

TvsAgent::~TvsAgent() {
  Unload();
}

// A null request is stored too, so a failed action also forgets the one before it, and a wait that
// follows ends at once with -1.
int32_t TvsAgent::Track(TAgentRequest R) {
  FLast = std::move(R);
  return FLast ? FLast->Id() : -1;
}

// FLast is cleared before the host is asked, so a load without a host leaves no older request to
// wait for.
int32_t TvsAgent::Load(const std::string& Name) {
  FLast.reset();
  if (!AgentHost().Available()) return -1;
  // Has to run before the new names are set: Unload hands the old CharacterId to the host.
  Unload();
  // The name's extension becomes ".acs"; the identifier is the bare name.
  const std::string AFile = ExtractFileName(Name);
  // Without a dot rfind gives npos and substr takes the whole name: "a/Tom" and "a/Tom.txt" both
  // become "a/Tom.acs", with the identifier "Tom".
  const size_t ADot = AFile.rfind('.');
  CharacterFile = Name.substr(0, Name.size() - AFile.size()) + AFile.substr(0, ADot) + ".acs";
  CharacterId = ExtractFileNameNoExt(CharacterFile);
  TAgentRequest ARequest;
  try {
    FCharacter = AgentHost().Load(CharacterId, CharacterFile, ARequest);
    if (FCharacter) {
      Animations = FCharacter->AnimationNames();
      // This order is the one PlayNext steps through, and AnimationIndex counts in it.
      std::stable_sort(Animations.begin(), Animations.end(),
                       [](const std::string& A, const std::string& B) { return AnsiCompareText(A, B) < 0; });
    }
  } catch (const std::exception&) {
    FCharacter.reset();
  }
  // Reached by a null from the host and by an exception alike. The request is still tracked below,
  // so a status the host gave for the failed load can be read.
  if (!FCharacter) {
    CharacterId.clear();
    CharacterFile.clear();
    Animations.clear();
  }
  return Track(ARequest);
}

// The list and its index are reset even without a character. Hide and the host's Unload have
// separate try blocks, so a failing Hide does not keep the host from giving the character up. The
// request of this Hide is not tracked.
void TvsAgent::Unload() {
  Animations.clear();
  AnimationIndex = -1;
  if (!FCharacter) return;
  try {
    FCharacter->Hide(false);
  } catch (const std::exception&) {
  }
  try {
    AgentHost().Unload(CharacterId);
  } catch (const std::exception&) {
  }
  FCharacter.reset();
}

bool TvsAgent::Activate(int32_t State) {
  try {
    return FCharacter && FCharacter->Activate(State);
  } catch (const std::exception&) {
    return false;
  }
}

// An interrupted request (3) is not complete here, although WaitForComplete ends on it. Without a
// request the answer is false.
bool TvsAgent::CheckComplete() const {
  return FLast && (FLast->Status() == 0 || FLast->Status() == 1);
}

namespace {

// An action of the character: -1 when there is none or the call fails.
template <class Call>
TAgentRequest Act(IAgentCharacter* C, Call ACall) {
  if (!C) return nullptr;
  try {
    return ACall(*C);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

// Dir counts 0 down, 1 left, 2 right, 3 top. Another value makes no request and clears the last
// one.
int32_t TvsAgent::Gesture(int32_t Dir) {
  static const char* const kNames[] = {"GestureDown", "GestureLeft", "GestureRight", "GestureTop"};
  if (Dir < 0 || Dir > 3) return Track(nullptr);
  return Play(kNames[Dir]);
}

int32_t TvsAgent::GestureAt(int32_t X, int32_t Y) {
  return Track(Act(FCharacter.get(), [&](IAgentCharacter& C) { return C.GestureAt(Cut(X), Cut(Y)); }));
}

// Aims at the middle by whole-number division: Left 100 and Width 51 give X 125.
int32_t TvsAgent::GestureAtRect(const TAgentRect* R) {
  if (!R) return Track(nullptr);
  return GestureAt(R->Left + R->Width / 2, R->Top + R->Height / 2);
}

int32_t TvsAgent::Hide(bool Fast) {
  return Track(Act(FCharacter.get(), [&](IAgentCharacter& C) { return C.Hide(Fast); }));
}

int32_t TvsAgent::MoveTo(int32_t X, int32_t Y, int32_t Speed) {
  // The size is read as part of the action, so a character the control no
  // longer knows makes no request instead of an error.
  return Track(Act(FCharacter.get(), [&](IAgentCharacter& C) {
    // X and Y say where the middle of the character goes: X 500 with a width of 128 passes 436 on.
    const int32_t W = C.Property("Width").AsInteger(), H = C.Property("Height").AsInteger();
    return C.MoveTo(Cut(X - W / 2), Cut(Y - H / 2), Speed);
  }));
}

int32_t TvsAgent::MoveToRect(int32_t Pos, int32_t Duration, const TAgentRect* R) {
  if (!R || Pos < 0 || Pos > 8 || !FCharacter) return Track(nullptr);
  return Track(Act(FCharacter.get(), [&](IAgentCharacter& C) {
    const int32_t W = C.Property("Width").AsInteger(), H = C.Property("Height").AsInteger();
    // The character is placed outside the rectangle without overlap, or centred on it. With Left
    // 100, Width 200 and a character 50 wide, TLx is 50, BRx 300 and Cx 175.
    const int32_t TLx = R->Left - W, TLy = R->Top - H;
    const int32_t BRx = R->Left + R->Width, BRy = R->Top + R->Height;
    const int32_t Cx = R->Left + R->Width / 2 - W / 2, Cy = R->Top + R->Height / 2 - H / 2;
    // Pos indexes both tables together: 0 centre, 1 below, 2 left, 3 below left, 4 above left, 5
    // right, 6 below right, 7 above right, 8 above. The range check at the top keeps the index
    // inside them.
    const int32_t AX[] = {Cx, Cx, TLx, TLx, TLx, BRx, BRx, BRx, Cx};
    const int32_t AY[] = {Cy, BRy, Cy, BRy, TLy, Cy, BRy, TLy, TLy};
    return C.MoveTo(Cut(AX[Pos]), Cut(AY[Pos]), Duration);
  }));
}

int32_t TvsAgent::Play(const std::string& Animation) {
  return Track(Act(FCharacter.get(), [&](IAgentCharacter& C) { return C.Play(Animation); }));
}

int32_t TvsAgent::PlayNext() {
  if (Animations.empty()) return Track(nullptr);
  // The index starts at -1, so the first call plays entry 0; after the last entry it wraps to 0.
  AnimationIndex = AnimationIndex + 1 >= int32_t(Animations.size()) ? 0 : AnimationIndex + 1;
  return Play(Animations[size_t(AnimationIndex)]);
}

int32_t TvsAgent::PlayRandom() {
  if (Animations.empty()) return Track(nullptr);
  // One generator serves all agents and is seeded at the first call. The index drawn is stored, so
  // PlayNext goes on from there.
  static std::mt19937 ARandom{std::random_device{}()};
  AnimationIndex = int32_t(ARandom() % Animations.size());
  return Play(Animations[size_t(AnimationIndex)]);
}

int32_t TvsAgent::Show(bool Fast) {
  return Track(Act(FCharacter.get(), [&](IAgentCharacter& C) { return C.Show(Fast); }));
}

int32_t TvsAgent::Speak(const std::string& Text, const std::string& Wave) {
  return Track(Act(FCharacter.get(), [&](IAgentCharacter& C) { return C.Speak(Text, Wave); }));
}

void TvsAgent::StopAll(const std::string& Types) {
  try {
    if (FCharacter) FCharacter->StopAll(Types);
  } catch (const std::exception&) {
  }
}

int32_t TvsAgent::Think(const std::string& Text) {
  return Track(Act(FCharacter.get(), [&](IAgentCharacter& C) { return C.Think(Text); }));
}

namespace {

// Polls every 50 ms for as long as AHolds accepts the status; there is no time limit. The status
// is tested before the first pause, so a request that has already ended returns without delay.
template <class Holds>
int32_t WaitWhile(const TAgentRequest& R, Holds AHolds) {
  if (!R) return -1;
  while (AHolds(R->Status())) {
    if (TvsAgent::ProcessMessages) TvsAgent::ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return R->Status();
}

}  // namespace

int32_t TvsAgent::WaitForComplete() {
  return WaitWhile(FLast, [](int32_t S) { return S == 2 || S == 4; });
}

// Waits only while the request is pending. The result is 4 for a running action, but can be 0, 1
// or 3 when it ended between two polls.
int32_t TvsAgent::WaitForStart() {
  return WaitWhile(FLast, [](int32_t S) { return S == 2; });
}

// Unlike the actions, reading and writing properties let an exception of the character through to
// the caller, and they leave FLast alone.
Variant TvsAgent::Property(const std::string& Name, const Variant& Zero) {
  return FCharacter ? FCharacter->Property(Name) : Zero;
}

void TvsAgent::SetProperty(const std::string& Name, const Variant& Value) {
  if (FCharacter) FCharacter->SetProperty(Name, Value);
}

}  // namespace vindral
