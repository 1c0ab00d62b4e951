// Unit QHMedia: wave files, the wave volume, tones and melodies, and the
// sound card's mixer (class TAudioMixer).

#include <strings.h>

#include "foundation/system/Speaker.h"
#include "script/libraries/qhlib/AudioMixer.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral::qhlib {

namespace {

bool HasWavExtension(const std::string& AName) {
  // The length test comes first because the pointer would otherwise start before the text. Case
  // does not matter: "a.WAV" passes, and so does the bare name ".wav".
  return AName.size() >= 4 && strcasecmp(AName.c_str() + AName.size() - 4, ".wav") == 0;
}

using TMixerHandler = std::function<void(TProgramInfo&, TAudioMixer&)>;

}  // namespace

// Registers the free sound functions first and the mixer class after them. Millisecond counts are
// raised to at least 0 before they become unsigned, since -1 would turn into 4294967295, a pause
// of about 49 days. The tone is cut to 16 bits, so 65537 arrives as 1.
void DeclareMedia(TvsUnit& U) {
  AddFunctions(
      U, {
             {"PlayWave",
              {{"Wave", "String"}},
              "",
              [](TProgramInfo& I) {
                const std::string AName = Str(I, "Wave");
                // A name with another extension is ignored without an error, and the script gets
                // no result that would show it.
                if (HasWavExtension(AName)) PlayWaveFile(AName);
              }},
             {"GetSoundVolume",
              {TvsParam::Var("Left", "Integer"), TvsParam::Var("Right", "Integer")},
              "Boolean",
              [](TProgramInfo& I) {
                int32_t L = 0, R = 0;
                const bool AOk = GetWaveVolume(L, R);
                // The var parameters are set only on success; after a False result the script's
                // variables keep their former values.
                if (AOk) {
                  I.SetValue("Left", Variant(L));
                  I.SetValue("Right", Variant(R));
                }
                Result(I, Variant(AOk));
              }},
             {"SetSoundVolume",
              {{"Left", "Integer"}, {"Right", "Integer"}},
              "Boolean",
              [](TProgramInfo& I) { Result(I, Variant(SetWaveVolume(Int(I, "Left"), Int(I, "Right")))); }},
             {"SoundCardPresent", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(SoundCardPresent())); }},
             {"SpeakerBeep",
              {{"Tone", "Integer"}, {"MSecs", "Integer"}},
              "",
              [](TProgramInfo& I) { SpeakerBeep(uint16_t(Int(I, "Tone")), uint32_t(std::max(0, Int(I, "MSecs")))); }},
             {"SpeakerPause",
              {{"MSecs", "Integer"}},
              "",
              [](TProgramInfo& I) { SpeakerPause(uint32_t(std::max(0, Int(I, "MSecs")))); }},
             {"SpeakerPlayPresetSound",
              {{"Sound", "Integer"}},
              "",
              [](TProgramInfo& I) { SpeakerPlayPresetSound(Int(I, "Sound")); }},
             {"SpeakerPlayTextFile",
              {{"FileName", "String"}, {"Song", "String"}},
              "",
              [](TProgramInfo& I) { SpeakerPlayTextFile(Str(I, "FileName"), Bytes(I, "Song")); }},
         });

  TvsClass& C = U.AddClass("TAudioMixer");
  C.AddConstructor("Create", {},
                   [](TProgramInfo&, TExternalObject& E) { E = TExternalObject::Owned(new TAudioMixer); });
  // Reset gives up the mixer that Create handed to the script object.
  C.AddDestructor("Destroy", [](TProgramInfo&, TExternalObject& E) { E.Reset(); });
  // Captures C by reference, which is fine because Method is used only while this function runs.
  // The handler H is copied into the registered lambda, as that one is called long after the
  // function has returned.
  const auto Method = [&C](const char* AName, const std::vector<TvsParam>& AParams, const char* AResult,
                           TMixerHandler H) {
    C.AddMethod(AName, AParams, AResult, [H](TProgramInfo& I, TExternalObject& E) { H(I, E.Ref<TAudioMixer>()); });
  };
  // Shared by the methods that address one mixer line. The handlers fetch them as "Destination"
  // and "Connection", so a renamed parameter has to be renamed there as well.
  const TvsParam ADest{"Destination", "Integer"}, AConn{"Connection", "Integer"};
  // MixerCount is static and does not depend on the object, so the handler leaves its mixer
  // argument unnamed.
  Method("MixerCount", {}, "Integer",
         [](TProgramInfo& I, TAudioMixer&) { Result(I, Variant(TAudioMixer::MixerCount())); });
  Method("Destinations", {}, "Integer", [](TProgramInfo& I, TAudioMixer& M) { Result(I, Variant(M.Destinations())); });
  Method("DestinationName", {ADest}, "String",
         [](TProgramInfo& I, TAudioMixer& M) { ResultStr(I, M.DestinationName(Int(I, "Destination"))); });
  Method("Connections", {ADest}, "Integer",
         [](TProgramInfo& I, TAudioMixer& M) { Result(I, Variant(M.Connections(Int(I, "Destination")))); });
  Method("ConnectionName", {ADest, AConn}, "String", [](TProgramInfo& I, TAudioMixer& M) {
    ResultStr(I, M.ConnectionName(Int(I, "Destination"), Int(I, "Connection")));
  });
  Method("GetVolume",
         {ADest, AConn, TvsParam::Var("Left", "Integer"), TvsParam::Var("Right", "Integer"),
          TvsParam::Var("Mute", "Integer")},
         "Boolean", [](TProgramInfo& I, TAudioMixer& M) {
           TMixerLine L;
           // One GetLine call fetches volume and mute together, so the three values belong to the
           // same query.
           const bool AOk = M.GetLine(Int(I, "Destination"), Int(I, "Connection"), L);
           if (AOk) {
             I.SetValue("Left", Variant(L.Left));
             I.SetValue("Right", Variant(L.Right));
             // Mute is an Integer in this method, hence the cast from the flag to 1 or 0; GetMute
             // hands the same flag over as a Boolean.
             I.SetValue("Mute", Variant(int32_t(L.Mute)));
           }
           Result(I, Variant(AOk));
         });
  // Works like GetVolume and adds the flags of the line, from which a script can tell which
  // controls it may use: SetVolume skips the volume when VolDisabled is set and the mute switch
  // when MuteDisabled is set.
  Method("GetVolumeEx",
         {ADest, AConn, TvsParam::Var("Left", "Integer"), TvsParam::Var("Right", "Integer"),
          TvsParam::Var("Mute", "Integer"), TvsParam::Var("Stereo", "Boolean"), TvsParam::Var("VolDisabled", "Boolean"),
          TvsParam::Var("MuteDisabled", "Boolean"), TvsParam::Var("MuteIsSelect", "Boolean")},
         "Boolean", [](TProgramInfo& I, TAudioMixer& M) {
           TMixerLine L;
           const bool AOk = M.GetLine(Int(I, "Destination"), Int(I, "Connection"), L);
           // As in GetVolume, none of the seven var parameters is touched when the line cannot be
           // read.
           if (AOk) {
             I.SetValue("Left", Variant(L.Left));
             I.SetValue("Right", Variant(L.Right));
             I.SetValue("Mute", Variant(int32_t(L.Mute)));
             I.SetValue("Stereo", Variant(L.Stereo));
             I.SetValue("VolDisabled", Variant(L.VolDisabled));
             I.SetValue("MuteDisabled", Variant(L.MuteDisabled));
             I.SetValue("MuteIsSelect", Variant(L.MuteIsSelect));
           }
           Result(I, Variant(AOk));
         });
  Method("SetVolume", {ADest, AConn, {"Left", "Integer"}, {"Right", "Integer"}, {"Mute", "Integer"}}, "Boolean",
         [](TProgramInfo& I, TAudioMixer& M) {
           const int32_t D = Int(I, "Destination"), N = Int(I, "Connection");
           TMixerLine L;
           // The line is read first to learn which controls it has; if that fails, nothing is set
           // and the result is False.
           bool AOk = M.GetLine(D, N, L);
           // A disabled volume is passed over and does not count as a failure. With both controls
           // disabled the result is True although nothing was changed.
           if (AOk && !L.VolDisabled) AOk = M.SetVolume(D, N, Int(I, "Left"), Int(I, "Right"));
           // Runs only if the volume step went well or was skipped. When the mute step fails, the
           // volume set before it stays, so False does not mean that nothing changed. Any Mute
           // value other than 0 mutes.
           if (AOk && !L.MuteDisabled) AOk = M.SetMute(D, N, Int(I, "Mute") != 0);
           Result(I, Variant(AOk));
         });
  Method("GetMute", {ADest, AConn, TvsParam::Var("Mute", "Boolean")}, "Boolean", [](TProgramInfo& I, TAudioMixer& M) {
    TMixerLine L;
    // L is filled only by a successful GetLine, so its flag is tested second. A line without a
    // mute switch gives False here, whereas GetVolume still succeeds and reports a Mute value.
    const bool AOk = M.GetLine(Int(I, "Destination"), Int(I, "Connection"), L) && !L.MuteDisabled;
    if (AOk) I.SetValue("Mute", Variant(L.Mute));
    Result(I, Variant(AOk));
  });
  Method("SetMute", {ADest, AConn, {"Mute", "Boolean"}}, "Boolean", [](TProgramInfo& I, TAudioMixer& M) {
    // Unlike SetVolume this does not read the line beforehand; a line without a mute switch is
    // left for TAudioMixer to deal with, and its answer is the result.
    Result(I, Variant(M.SetMute(Int(I, "Destination"), Int(I, "Connection"), Bool(I, "Mute"))));
  });
  // ALSA keeps no peak meters.
  Method("GetPeak", {ADest, AConn, TvsParam::Var("Left", "Integer"), TvsParam::Var("Right", "Integer")}, "Boolean",
         [](TProgramInfo& I, TAudioMixer&) { Result(I, Variant(false)); });
  // This and the three methods below hand on what the mixer object reports about its driver and
  // card, without arguments or a failure value of their own.
  Method("DriverVersion", {}, "Integer",
         [](TProgramInfo& I, TAudioMixer& M) { Result(I, Variant(M.DriverVersion())); });
  Method("Manufacturer", {}, "String", [](TProgramInfo& I, TAudioMixer& M) { ResultStr(I, M.Manufacturer()); });
  Method("ProductID", {}, "Integer", [](TProgramInfo& I, TAudioMixer& M) { Result(I, Variant(M.ProductID())); });
  Method("ProductName", {}, "String", [](TProgramInfo& I, TAudioMixer& M) { ResultStr(I, M.ProductName()); });
}

}  // namespace vindral::qhlib
