// Media and account functions run in the test's own process, so the speaker
// plays into a recorder and the service tool is a fake: presets and song
// files give their tones, mixer calls work without any sound card, and the
// services and logons give their results and failure values.

#include <gtest/gtest.h>

#include <memory>

#include "foundation/system/Speaker.h"
#include "foundation/system/SystemTools.h"
#include "platform/testing/TestSupport.h"
#include "script/engine/vsClassesLib.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsErrors.h"
#include "script/engine/vsHostProgram.h"
#include "script/libraries/qhlib/vsQHLib.h"

namespace {

using namespace vindral;

// Compiles and executes script texts inside the test process and returns what they print, together
// with the messages of the compiled program. Running in-process lets a test replace the speaker or
// the service tool with a lambda before the script starts. The replacement is global state and the
// lambdas refer to local variables of the test, so each test that sets one puts an empty function
// back right after the run. Tests expect empty Messages first, because a script that does not
// compile leaves Output empty.
struct TRun {
  std::string Output, Messages;
};

// Both libraries are attached before Compile, which needs them to know the names the script uses.
// The script component is declared first and is therefore destroyed last, after the program and
// the libraries.
TRun RunInProcess(const std::string& AText) {
  TvsScriptComponent AScript;
  TvsClassesLib AClasses;
  AClasses.SetScript(&AScript);
  TvsQHLib ALib;
  ALib.SetScript(&AScript);
  TRun R;
  TvsProgram P = TvsProgram::Compile(AScript, AText);
  // A program with compile messages is not executed. MsgsText is read on both paths, so the caller
  // sees why Output is empty.
  if (P.Msgs().GetMsgCount() == 0) {
    P.Execute();
    R.Output = P.ResultText();
    // PrintLn ends its lines with CR LF.
    for (size_t At = R.Output.find('\r'); At != std::string::npos; At = R.Output.find('\r')) R.Output.erase(At, 1);
  }
  R.Messages = P.MsgsText();
  ALib.SetScript(nullptr);
  return R;
}

TEST(MediaNT, PresetsAndSongFilesPlayIntoTheSpeaker) {
  std::vector<TMelodyStep> Played;
  SetSpeakerSink([&](uint16_t Tone, uint32_t MSecs) { Played.push_back({Tone, MSecs}); });
  const auto Song = vindral::testing::TestFolder() / "lied.txt";
  // Playing starts at the [Lied] mark, so the text before it is ignored. C_1 gives {261, 200}, the
  // unknown note X_9 is skipped together with its length, REST gives {1, 50} and A_2 gives {880,
  // 400}. FINE ends the song, so the last C_1 with 999 does not sound.
  vindral::testing::WriteFileBytes(Song, "Vorspann\n[Lied] C_1,200, X_9,100, REST,50, A_2,400, FINE, C_1,999,\n");
  const TRun R = RunInProcess(
      "SpeakerPlayPresetSound(psOK);\nSpeakerPlayPresetSound(128);\nSpeakerPlayPresetSound(13);\n"
      "SpeakerBeep(440, 30);\nSpeakerPause(20);\nSpeakerPlayTextFile('" +
      Song.string() + "', '[Lied]');\n");
  // Removed before the checks because the sink writes into Played, a local of this test.
  SetSpeakerSink({});
  EXPECT_EQ(R.Messages, "");
  const std::vector<TMelodyStep> Ok = {{932, 100}, {988, 100}, {1046, 100}};
  std::vector<TMelodyStep> Expected = Ok;
  Expected.insert(Expected.end(), Ok.begin(), Ok.end());
  // SpeakerPause(20) reaches the sink as tone 1 for 20 ms, the same form as a rest in a song.
  // Three preset calls ran but the Ok tones are expected twice, so one of the numbers plays
  // nothing.
  Expected.insert(Expected.end(), {{440, 30}, {1, 20}, {261, 200}, {1, 50}, {880, 400}});
  EXPECT_EQ(Played, Expected);
}

TEST(MediaNT, MixerCallsWorkWithoutASoundCard) {
  // L starts at 7 so that the failing volume calls can show they leave their variables alone. The
  // two PlayWave calls name files the test does not create, and the script has to go on after
  // them.
  const TRun R = RunInProcess(R"(
var M: TAudioMixer;
var L, R, Mu: Integer;
var B: Boolean;
M := TAudioMixer.Create;
L := 7;
PlayWave('klang.mp3');
PlayWave('fehlt.wav');
if M.MixerCount = 0 then begin
  PrintLn(IntToStr(M.Destinations) + ' "' + M.DestinationName(-1) + M.DestinationName(M.Destinations) + '" '
    + IntToStr(M.Connections(0)) + ' "' + M.ConnectionName(0, 0) + '"');
  if not M.GetVolume(0, -1, L, R, Mu) then PrintLn('no volume ' + IntToStr(L));
  if not M.GetMute(0, -1, B) then PrintLn('no mute');
  if not M.SetVolume(0, -1, 1, 1, 0) then PrintLn('no set');
  if not M.GetPeak(0, -1, L, R) then PrintLn('no peak');
  if not SoundCardPresent then PrintLn('no card');
  if not GetSoundVolume(L, R) then PrintLn('no wave volume ' + IntToStr(L));
end else
  PrintLn('a card is present');
M.Destroy;
PrintLn(IntToStr(MAXVOLUME) + ' ' + IntToStr(psClimb));
)");
  EXPECT_EQ(R.Messages, "");
  // With a card present the values depend on the machine, so the comparison is skipped. The check
  // for messages has already run by then and still covers the compilation.
  if (R.Output.rfind("a card", 0) == 0) GTEST_SKIP() << "this machine has a sound card";
  EXPECT_EQ(R.Output, "0 \"\" 0 \"\"\nno volume 7\nno mute\nno set\nno peak\nno card\nno wave volume 7\n65535 12\n");
}

TEST(MediaNT, ServicesGoThroughTheToolAndLogonsThroughPAM) {
  std::vector<std::vector<std::string>> Calls;
  SetSystemToolRunner([&](const std::vector<std::string>& Argv, std::string& Out) {
    Calls.push_back(Argv);
    // The arguments are joined so that the service name is found wherever it stands in the command
    // line.
    const std::string All = [&] {
      std::string S;
      for (const std::string& A : Argv) S += A + " ";
      return S;
    }();
    // A tool that knows only "cron.service", which runs.
    if (All.find("cron") == std::string::npos) return 4;
    // ActiveState=active is what the script should see as status 4, running.
    Out = "ActiveState=active\nLoadState=loaded\nDescription=Regular background program processing daemon\n";
    return 0;
  });
  const TRun R = RunInProcess(R"(
var L: TStringList;
function B(X: Boolean): String;
begin
  if X then Result := 'True' else Result := 'False';
end;
L := TStringList.Create;
L.Add('alt');
PrintLn(IntToStr(ServiceGetStatus('', 'NoSuchService')) + ' ' + B(ServiceRunning('', 'NoSuchService')) + ' '
  + B(ServiceStopped('', 'NoSuchService')) + ' ' + IntToStr(ServiceGetStatus('', 'cron')) + ' '
  + IntToStr(ServiceGetStatus('andere', 'cron')));
PrintLn(B(Logon('vindral-kein-benutzer', '', 'geheim')) + ' ' + B(ChangeUser('root', '', 'x')) + ' '
  + IntToStr(RunAs('root', '', 'falsch', '/bin/true', '', '', SW_SHOW, True)) + ' ' + IntToStr(SERVICE_TYPE_ALL));
)");
  SetSystemToolRunner({});
  EXPECT_EQ(R.Messages, "");
  // An unknown service gives status -1 and counts as neither running nor stopped. The query for
  // the computer 'andere' also gives -1, although the fake would have answered for cron, so the
  // computer name alone decides that result.
  EXPECT_EQ(R.Output, "-1 False False 4 -1\nFalse False -1 319\n");
  // Shows that the status calls went through the runner and not past it.
  EXPECT_FALSE(Calls.empty());
}

}  // namespace
