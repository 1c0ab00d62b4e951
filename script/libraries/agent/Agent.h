#pragma once
// An animated desktop character behind a small interface: a host loads
// characters, a character carries out actions as requests with an
// identifier and a status (0 done, 1 failed, 2 pending, 3 interrupted,
// 4 in progress). There is no character host on this system, so the
// default host loads nothing; tests put a fake in its place.
//
// TvsAgent is the logic of the script class TAgent over any host.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsVariant.h"

namespace vindral {

class IAgentRequest {
 public:
  virtual ~IAgentRequest() = default;
  virtual int32_t Id() const = 0;
  virtual int32_t Status() const = 0;
};
using TAgentRequest = std::shared_ptr<IAgentRequest>;

class IAgentCharacter {
 public:
  virtual ~IAgentCharacter() = default;
  virtual std::vector<std::string> AnimationNames() = 0;
  virtual TAgentRequest Play(const std::string& Animation) = 0;
  virtual TAgentRequest Show(bool Fast) = 0;
  virtual TAgentRequest Hide(bool Fast) = 0;
  virtual TAgentRequest Speak(const std::string& Text, const std::string& Wave) = 0;
  virtual TAgentRequest Think(const std::string& Text) = 0;
  virtual TAgentRequest GestureAt(int16_t X, int16_t Y) = 0;
  virtual TAgentRequest MoveTo(int16_t X, int16_t Y, int32_t Speed) = 0;
  virtual bool Activate(int32_t State) = 0;
  virtual void StopAll(const std::string& Types) = 0;
  // The character's properties by name (Left, Width, Name, Visible, ...).
  virtual Variant Property(const std::string& Name) = 0;
  virtual void SetProperty(const std::string& Name, const Variant& Value) = 0;
};

class IAgentHost {
 public:
  virtual ~IAgentHost() = default;
  // Whether characters can be shown at all.
  virtual bool Available() = 0;
  // Loads the character file under the identifier; null when it fails. The
  // load's own request comes back in Request.
  virtual std::unique_ptr<IAgentCharacter> Load(const std::string& Id, const std::string& File,
                                                TAgentRequest& Request) = 0;
  // Takes the character under the identifier out of the host.
  virtual void Unload(const std::string& Id) = 0;
};

// The host characters come from; none installed: a host that has none.
IAgentHost& AgentHost();
void SetAgentHost(IAgentHost* AHost);

// A form control's place on the screen, for gestures and moves.
struct TAgentRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

class TvsAgent {
 public:
  TvsAgent() = default;
  ~TvsAgent();
  TvsAgent(const TvsAgent&) = delete;
  TvsAgent& operator=(const TvsAgent&) = delete;

  int32_t Load(const std::string& Name);
  void Unload();
  bool Loaded() const { return FCharacter != nullptr; }
  bool Activate(int32_t State);
  bool CheckComplete() const;
  int32_t Gesture(int32_t Dir);
  int32_t GestureAt(int32_t X, int32_t Y);
  int32_t GestureAtRect(const TAgentRect* R);
  int32_t Hide(bool Fast);
  int32_t MoveTo(int32_t X, int32_t Y, int32_t Speed);
  int32_t MoveToRect(int32_t Pos, int32_t Duration, const TAgentRect* R);
  int32_t Play(const std::string& Animation);
  int32_t PlayNext();
  int32_t PlayRandom();
  int32_t Show(bool Fast);
  int32_t Speak(const std::string& Text, const std::string& Wave);
  void StopAll(const std::string& Types);
  int32_t Think(const std::string& Text);
  // Both end: without a request at once (-1), and an interrupted request
  // (status 3) counts as ended.
  int32_t WaitForComplete();
  int32_t WaitForStart();
  // Reading without a character gives Zero; writing does nothing.
  Variant Property(const std::string& Name, const Variant& Zero);
  void SetProperty(const std::string& Name, const Variant& Value);

  std::string CharacterId, CharacterFile;
  int32_t AnimationIndex = -1;
  std::vector<std::string> Animations;

  // Called between polls of the waiting methods, so windows stay responsive.
  static std::function<void()> ProcessMessages;
  // The screen place of a form control given to a script method; false for
  // nil or a control without a parent. Until form controls reach scripts
  // there is none, and the control methods make no request.
  static std::function<bool(const Variant& Control, TAgentRect& R)> ControlRect;

 private:
  int32_t Track(TAgentRequest R);
  std::unique_ptr<IAgentCharacter> FCharacter;
  TAgentRequest FLast;
};

}  // namespace vindral
