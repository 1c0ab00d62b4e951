// The mail library against real servers on 127.0.0.1: mail sent to an
// aiosmtpd server and read back with Python's email package, a server that
// never answers, and a POP3 fixture whose mail carries hostile attachment
// names, driven through every command and getter of TPOP3.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "foundation/settings/SettingsStore.h"
#include "platform/testing/TestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vindral::testing::ReadFileBytes;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;
using vindral::testing::WriteFileBytes;

const char* kPython = "/usr/bin/python3";

// A Python server of tests/tools that prints its port and ends when its
// standard input closes.
class TServer {
 public:
  // Starts the child with its standard input and output on two pipes and blocks until it has
  // printed one line. Port stays 0 when a pipe cannot be made, the spawn fails or the child ends
  // without printing, so a test has to check it before use.
  explicit TServer(const std::vector<std::string>& AArgs) {
    int AIn[2], AOut[2];
    if (::pipe(AIn) != 0 || ::pipe(AOut) != 0) return;
    posix_spawn_file_actions_t A;
    posix_spawn_file_actions_init(&A);
    posix_spawn_file_actions_adddup2(&A, AIn[0], 0);
    posix_spawn_file_actions_adddup2(&A, AOut[1], 1);
    // The child must not keep the write end of its own input pipe. With that copy open it would
    // never see end of file when the destructor closes FIn.
    posix_spawn_file_actions_addclose(&A, AIn[1]);
    posix_spawn_file_actions_addclose(&A, AOut[0]);
    std::vector<std::string> Argv = {kPython};
    Argv.insert(Argv.end(), AArgs.begin(), AArgs.end());
    // posix_spawn wants a null-terminated array of mutable pointers. They point into the strings
    // of Argv, which therefore must not change or go out of scope before the spawn.
    std::vector<char*> P;
    for (std::string& S : Argv) P.push_back(S.data());
    P.push_back(nullptr);
    // The pid is not specified after a failed spawn, so it is set back to -1 and the destructor
    // then waits for nobody. The program path has to be absolute, as posix_spawn does not search
    // PATH.
    if (posix_spawn(&FPid, kPython, &A, nullptr, P.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&A);
    ::close(AIn[0]);
    ::close(AOut[1]);
    // The parent closed its copies of the child's pipe ends just before. Without that, the read
    // below would not reach end of file if the child died early, and the constructor would hang.
    FIn = AIn[1];
    std::string ALine;
    char C;
    while (::read(AOut[0], &C, 1) == 1 && C != '\n') ALine += C;
    ::close(AOut[0]);
    // A line that does not start with a number makes std::stoi throw. The output pipe is closed by
    // now, so the server can print nothing more after its port line.
    Port = ALine.empty() ? 0 : std::stoi(ALine);
  }
  // Closing FIn comes first because it is the child's signal to end; waiting before it would use
  // up the whole grace period.
  ~TServer() {
    if (FIn >= 0) ::close(FIn);
    if (FPid > 0) {
      int AStatus = 0;
      // Polls up to 50 times with 100 ms between, about 5 seconds in total. waitpid gives 0 while
      // the child still runs, and its pid once it has been reaped.
      for (int I = 0; I < 50 && ::waitpid(FPid, &AStatus, WNOHANG) == 0; ++I) ::usleep(100000);
      // If the loop already reaped the child, this call fails with -1 instead of giving 0, so
      // SIGKILL cannot hit a pid that is no longer ours. A child still running is killed and then
      // reaped with a blocking wait.
      if (::waitpid(FPid, &AStatus, WNOHANG) == 0) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, &AStatus, 0);
      }
    }
  }
  int Port = 0;

 private:
  pid_t FPid = -1;
  int FIn = -1;
};

std::string Tool(const char* AName) {
  return (fs::path(VINDRAL_TEST_SOURCE_DIR) / "tools" / AName).string();
}

// Each call overwrites the same mail.vis in the test's folder. The parameters follow the file name
// on the command line, so AParams[0] is what the script reads as Param(0). The call returns when
// the script has ended, with its output, errors and exit code.
vindral::testing::ProcessResult RunScript(const std::string& AText, const std::vector<std::string>& AParams) {
  const fs::path AFile = TestFolder() / "mail.vis";
  WriteFileBytes(AFile, AText);
  std::vector<std::string> Argv = {std::string(VINDRAL_BINARY_DIR) + "/bin/vslibrun", AFile.string()};
  Argv.insert(Argv.end(), AParams.begin(), AParams.end());
  return RunProcess(Argv);
}

// A final line feed adds no empty last line: "a\nb\n" gives two entries, and empty text gives an
// empty vector. A carriage return stays part of its line.
std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> Out;
  std::istringstream In(AText);
  for (std::string L; std::getline(In, L);) Out.push_back(L);
  return Out;
}

TEST(Mail, SendsWhatPythonsEmailReadsBack) {
  const fs::path AFolder = TestFolder() / "smtp";
  fs::create_directories(AFolder);
  TServer AServer({Tool("smtp_sink.py"), AFolder.string()});
  ASSERT_GT(AServer.Port, 0);
  std::string ABinary;
  // Two runs of the 256 byte values make a 512-byte attachment. It contains NUL, CR, LF and bytes
  // above 127, so text handling on the way would change it.
  for (int I = 0; I < 256; ++I) ABinary += char(I);
  WriteFileBytes(TestFolder() / "daten.bin", ABinary + ABinary);
  WriteFileBytes(TestFolder() / "notiz.txt", "Notiz mit Ümlaut\n");
  // The list names fehlt.bin, which was not created: the call still gives True and the message
  // carries just the two files that exist. The zero date stands for the current time, which the
  // check below accepts within 600 seconds.
  const auto R = RunScript(R"(
var Body, Att: TStringList;
var T: String;
T := Param(1) + '/';
Body := TStringList.Create;
Body.Add('Grüße aus Köln,');
Body.Add('schöne Äpfel für 5 €.');
Att := TStringList.Create;
Att.Add(T + 'daten.bin');
Att.Add(T + 'fehlt.bin');
Att.Add(T + 'notiz.txt');
if SendMailEx('127.0.0.1', StrToInt(Param(0)), 'niemand', DateTime(0), 'Jörg <joerg@example.org>', 'Büro <buero@example.org>',
  'antwort@example.org', 'Anna <anna@example.org>; bert@example.org', 'carl@example.org', 'dora@example.org',
  'Übersicht: Größe', Body, Att) then PrintLn('ex True') else PrintLn('ex False');
if SendMail('127.0.0.1', StrToInt(Param(0)), '', 'x@example.org', 'e@example.org;f@example.org', 'Kurz', nil, nil)
  then PrintLn('simple True') else PrintLn('simple False');
)",
                           {std::to_string(AServer.Port), TestFolder().string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
  EXPECT_EQ(R.Output, "ex True\nsimple True\n");
  // Prints the facts of both stored messages as plain lines. Line ends in the body become '|' to
  // keep it on one line. An attachment with an unexpected name fails the dictionary lookup, which
  // ends Python with an error and shows up in the exit code.
  const std::string ACheck = R"(
import email, email.policy, email.utils, json, sys, time, hashlib
folder, att1, att2 = sys.argv[1:4]
for n in (1, 2):
    env = json.load(open('%s/%d.json' % (folder, n)))
    m = email.message_from_bytes(open('%s/%d.eml' % (folder, n), 'rb').read(), policy=email.policy.default)
    print('rcpt', ','.join(env['rcpt']), 'from', env['from'])
    print('subject', m['Subject'])
    print('mailer', m['X-Mailer'], 'bcc', m['Bcc'])
    print('sender', m['Sender'], 'reply', m['Reply-To'], 'cc', m['Cc'])
    age = abs(time.time() - email.utils.parsedate_to_datetime(m['Date']).timestamp())
    print('date now', age < 600)
    body = m.get_body(('plain',))
    print('body', body.get_content().replace('\r\n', '\n').replace('\n', '|') if body else None)
    for a in m.iter_attachments():
        print('att', a.get_filename(), a.get_content_type(), a.get_payload(decode=True) == open({'daten.bin': att1, 'notiz.txt': att2}[a.get_filename()], 'rb').read())
)";
  const auto P = RunProcess({kPython, "-c", ACheck, AFolder.string(), (TestFolder() / "daten.bin").string(),
                             (TestFolder() / "notiz.txt").string()});
  ASSERT_EQ(P.ExitCode, 0) << P.Errors;
  const std::vector<std::string> AExpected = {
      "rcpt anna@example.org,bert@example.org,carl@example.org,dora@example.org from joerg@example.org",
      "subject Übersicht: Größe",
      "mailer Kelvor bcc None",
      "sender Büro <buero@example.org> reply antwort@example.org cc carl@example.org",
      "date now True",
      "body Grüße aus Köln,|schöne Äpfel für 5 €.|",
      "att daten.bin application/octet-stream True",
      "att notiz.txt application/octet-stream True",
      "rcpt e@example.org,f@example.org from x@example.org",
      "subject Kurz",
      "mailer Kelvor bcc None",
      "sender x@example.org reply None cc None",
      "date now True",
      "body ",
  };
  EXPECT_EQ(Lines(P.Output), AExpected);
}

// The conversation step by step with a relay: RSET before the envelope, and
// a message the server forwards (251 to the final ".") counts as sent.
TEST(Mail, ARelayThatForwardsTakesTheMessage) {
  // Reply goes to the peer as the answer under test, and Result is what the script then prints.
  struct TCase {
    const char* Reply;
    const char* Result;
  } ACases[] = {{"251 forwarded", "True"}, {"250 OK", "True"}, {"554 rejected", "False"}};
  for (const TCase& AC : ACases) {
    SCOPED_TRACE(AC.Reply);
    const fs::path ALog = TestFolder() / "smtp-peer.log";
    TServer AServer({Tool("smtp_peer.py"), ALog.string(), AC.Reply});
    ASSERT_GT(AServer.Port, 0);
    const auto R = RunScript(R"(
if SendMail('127.0.0.1', StrToInt(Param(0)), '', 'x@example.org', 'e@example.org; f@example.org', 'Kurz', nil, nil)
  then PrintLn('True') else PrintLn('False');
)",
                             {std::to_string(AServer.Port)});
    EXPECT_EQ(R.Output, std::string(AC.Result) + "\n") << R.Errors;
    // The peer may write its log after the script has ended, so the test gives the file up to 5
    // seconds to appear.
    for (int I = 0; I < 50 && !fs::exists(ALog); ++I) ::usleep(100000);
    const std::vector<std::string> ALines = Lines(ReadFileBytes(ALog));
    // The five opening commands, DATA, some content and QUIT make at least eight lines. Stopping
    // here on fewer keeps the indexing below within the vector.
    ASSERT_GE(ALines.size(), 8u);
    const std::vector<std::string> AHead(ALines.begin(), ALines.begin() + 5);
    // The recipient list is split at ';' and the blank after it is dropped, giving one RCPT
    // command per address, in the order written.
    EXPECT_EQ(AHead, (std::vector<std::string>{"EHLO", "RSET", "MAIL FROM:<x@example.org>", "RCPT TO:<e@example.org>",
                                               "RCPT TO:<f@example.org>"}));
    EXPECT_EQ(ALines[5], "DATA");
    // Holds for the rejected message too: after a 554 the client still takes its leave properly.
    EXPECT_EQ(ALines.back(), "QUIT");
    // The cases share one log path. A log left behind would satisfy the wait of the next case at
    // once and show it the previous conversation.
    fs::remove(ALog);
  }
}

// A FromName that is a display name only still gives the Sender header,
// with the sender's own address.
TEST(Mail, ASenderNameAloneKeepsTheSenderHeader) {
  const fs::path AFolder = TestFolder() / "smtp-name";
  fs::create_directories(AFolder);
  TServer AServer({Tool("smtp_sink.py"), AFolder.string()});
  ASSERT_GT(AServer.Port, 0);
  const auto R = RunScript(R"(
if SendMailEx('127.0.0.1', StrToInt(Param(0)), '', DateTime(0), 'joerg@example.org', 'Jörg Büro', '',
  'anna@example.org', '', '', 'Name', nil, nil) then PrintLn('True') else PrintLn('False');
)",
                           {std::to_string(AServer.Port)});
  ASSERT_EQ(R.Output, "True\n") << R.Errors;
  // Python decodes the header before printing, so the comparison does not depend on how the
  // umlauts were encoded in the message.
  const auto P =
      RunProcess({kPython, "-c",
                  "import email, email.policy, sys\n"
                  "m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)\n"
                  "print(m['Sender'])\n",
                  (AFolder / "1.eml").string()});
  EXPECT_EQ(P.Output, "Jörg Büro <joerg@example.org>\n") << P.Errors;
}

TEST(Mail, ASilentServerGivesFalseAfterTheTimeout) {
  vindral::SettingsCreateKey("Vindral\\Mail");
  // Has to be stored before the script starts, since the mail calls run in the child process and
  // take their read timeout from this setting.
  vindral::SettingsWriteInteger("Vindral\\Mail", "Timeout", 2);
  const int S = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is 0, so the kernel picks a free port; getsockname reads it back for the script.
  ASSERT_EQ(::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  // The test never calls accept. The backlog has to hold two connections, one from SendMail and
  // one from TPOP3.
  ASSERT_EQ(::listen(S, 4), 0);
  socklen_t ALen = sizeof A;
  ::getsockname(S, reinterpret_cast<sockaddr*>(&A), &ALen);
  const auto AStart = std::chrono::steady_clock::now();
  // The connection is taken by the kernel's backlog; no greeting ever comes.
  const auto R = RunScript(R"(
var P: TPOP3;
if SendMail('127.0.0.1', StrToInt(Param(0)), '', 'x@example.org', 'y@example.org', 'S', nil, nil)
  then PrintLn('True') else PrintLn('False');
P := TPOP3.Create;
P.Host := '127.0.0.1';
P.Port := StrToInt(Param(0));
try
  P.Connect(1000);
except
  on E: EHostException do PrintLn(E.ExceptionClass);
end;
)",
                           {std::to_string(ntohs(A.sin_port))});
  const double ASeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
  ::close(S);
  // The two interfaces report the same silence differently: SendMail gives False, while Connect
  // raises an exception the script can catch.
  EXPECT_EQ(R.Output, "False\nEIdReadTimeout\n") << R.Errors;
  // Two waits of 2 seconds make 4, less a little slack. If Connect's own 1000 ms also limited the
  // wait for the greeting, the sum would be about 3 seconds and fail here.
  EXPECT_GE(ASeconds, 3.8);
  EXPECT_LT(ASeconds, 30);
}

TEST(Mail, AConnectionTheServerClosedIsNoLongerConnected) {
  const int S = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  ASSERT_EQ(::listen(S, 1), 0);
  socklen_t ALen = sizeof A;
  ::getsockname(S, reinterpret_cast<sockaddr*>(&A), &ALen);
  // Logs anyone in and hangs up after answering the first NOOP.
  std::thread AServer([S] {
    const int C = ::accept(S, nullptr, nullptr);
    if (C < 0) return;
    // MSG_NOSIGNAL matters because this thread lives in the test process: a send to a closed
    // connection would otherwise raise SIGPIPE and end the whole test run.
    const auto Say = [C](const char* T) { return ::send(C, T, std::strlen(T), MSG_NOSIGNAL); };
    Say("+OK bereit\r\n");
    std::string ALine;
    // Reads byte by byte up to each line feed. The loop also ends when the client hangs up, as
    // recv then gives 0.
    for (char Ch; ::recv(C, &Ch, 1, 0) == 1;) {
      if (Ch != '\n') {
        ALine += Ch;
        continue;
      }
      Say("+OK\r\n");
      // The collected line still ends in a carriage return, so the command is matched by its
      // prefix. The answer has already gone out, so KeepAlive succeeds and the connection closes
      // after it.
      if (ALine.rfind("NOOP", 0) == 0) break;
      ALine.clear();
    }
    ::close(C);
  });
  // The pause after KeepAlive lets the close reach the client. The second Connected has to notice
  // it without another command being sent in between.
  const auto R = RunScript(R"(
function B(X: Boolean): String;
begin
  if X then Result := 'True' else Result := 'False';
end;
var P: TPOP3;
P := TPOP3.Create;
P.Host := '127.0.0.1';
P.Port := StrToInt(Param(0));
P.Connect(2000);
PrintLn(B(P.Connected));
P.KeepAlive;
Sleep(300);
PrintLn(B(P.Connected));
P.Destroy;
)",
                           {std::to_string(ntohs(A.sin_port))});
  // The thread uses the listening socket in accept, so it is joined before that socket is closed.
  AServer.join();
  ::close(S);
  EXPECT_EQ(R.Output, "True\nFalse\n") << R.Errors;
}

TEST(Mail, Pop3CommandsAndGettersKeepAttachmentsInsideTheFolder) {
  const std::string APassword = "Geheim-7531";
  const fs::path ALog = TestFolder() / "pop3.log";
  TServer AServer({Tool("pop3_fixture.py"), ALog.string(), APassword});
  ASSERT_GT(AServer.Port, 0);
  const fs::path AInbox = TestFolder() / "inbox";
  fs::create_directories(AInbox);
  // A link in the folder named like an attachment must not be written through.
  WriteFileBytes(TestFolder() / "fremd.txt", "bleibt");
  fs::create_symlink(TestFolder() / "fremd.txt", AInbox / "passwd");
  // Walks through the object's states in order: not connected, connected with no message loaded,
  // header only, whole message, failed retrieval, deletion and reset, disconnected. The later
  // lines depend on what the earlier ones loaded, so the order of the calls is part of the test.
  const std::string AScript = R"(
function B(X: Boolean): String;
begin
  if X then Result := 'True' else Result := 'False';
end;
var P: TPOP3;
var L: TStringList;
var I: Integer;
P := TPOP3.Create;
L := TStringList.Create;
P.Host := '127.0.0.1';
P.Port := StrToInt(Param(0));
P.Username := 'leser';
P.Password := Param(2);
PrintLn(IntToStr(P.Port) + ' ' + P.Username + ' ' + B(P.Connected));
try
  P.Connect(2000);
except
  on E: EHostException do begin PrintLn('refused ' + E.ExceptionClass + ': ' + E.Message); exit; end;
end;
PrintLn('connected ' + B(P.Connected) + ' ' + IntToStr(P.CheckMessages));
PrintLn('before "' + P.GetFrom + '" "' + P.GetSubject + '" ' + FloatToStr(Float(P.GetDate)) + ' ' + B(P.GetBody(L)));
PrintLn('sizes ' + B(P.RetrieveMailBoxSize > 0) + ' ' + B(P.RetrieveMsgSize(1) > 0));
PrintLn('header ' + B(P.RetrieveHeader(1)) + ' ' + P.GetSubject + ' | ' + P.GetFrom + ' | ' + P.GetSender + ' | '
  + FormatDateTime('yyyy-mm-dd', P.GetDate) + ' ' + B(P.GetBody(L)) + ' ' + IntToStr(P.GetAttachmentsCount));
PrintLn('retrieve ' + B(P.Retrieve(1)) + ' ' + IntToStr(P.GetAttachmentsCount) + ' "' + P.GetAttachmentName(0) + '" '
  + P.GetAttachmentName(1) + ' ' + P.GetAttachmentName(2) + ' "' + P.GetAttachmentName(9) + '"');
P.GetAttachmentAllNames(L);
PrintLn('names ' + L.CommaText);
P.GetBody(L);
PrintLn('body ' + IntToStr(L.Count) + ' ' + L.Strings[0] + '|' + L.Strings[1] + '|' + L.Strings[2]);
L.Clear;
P.GetExtraHeader(L);
PrintLn('extra ' + L.Values['X-Kennung']);
L.Clear;
P.GetHeader(L);
I := L.Count;
P.GetHeader(L);
PrintLn('header twice ' + B(L.Count = 2 * I) + ' ' + L.Values['Subject']);
PrintLn('saveall ' + IntToStr(P.SaveAttachmentsAll(Param(1))) + ' ' + IntToStr(P.SaveAttachmentsAll(Param(1) + '/nix')));
// The first MIME part is the text, no attachment.
PrintLn('save ' + B(P.SaveAttachment(1, Param(1))) + ' ' + B(P.SaveAttachment(0, Param(1))) + ' '
  + B(P.SaveAttachment(2, Param(1) + '/kopie.txt')));
L.Clear;
PrintLn('raw ' + B(P.RetrieveRaw(2, L)) + ' ' + B(L.IndexOf('Hallo') >= 0) + ' ' + B(P.RetrieveRaw(7, L)) + ' '
  + B(P.Retrieve(7)) + ' ' + B(P.GetBody(L)));
P.KeepAlive;
PrintLn('delete ' + B(P.Delete(2)) + ' ' + IntToStr(P.CheckMessages) + ' ' + B(P.Reset) + ' ' + IntToStr(P.CheckMessages));
try
  P.Delete(9);
except
  on E: EHostException do PrintLn('dele9 ' + E.ExceptionClass + ': ' + E.Message);
end;
P.Disconnect;
PrintLn('end ' + B(P.Connected));
P.Destroy;
)";
  const auto R = RunScript(AScript, {std::to_string(AServer.Port), AInbox.string(), APassword});
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
  // Index 0 is the text part, so its attachment name is empty and saving it fails; index 9 is out
  // of range and also gives an empty name. GetBody replaces the two names held in the list with 3
  // lines, whereas GetHeader appends, which doubles the count. Message 7 does not exist, and after
  // the failed Retrieve GetBody gives False instead of the earlier text. Reset brings the deleted
  // message back, so the count goes from 1 to 2.
  const std::vector<std::string> AExpected = {
      std::to_string(AServer.Port) + " leser False",
      "connected True 2",
      "before \"\" \"\" 0 False",
      "sizes True True",
      "header True Grüße aus Köln | Jörg Müller <joerg@example.org> | Büro <buero@example.org> | 2026-12-17 False 0",
      "retrieve True 2 \"\" x passwd \"\"",
      "names x,passwd",
      "body 3 Erste Zeile|.Punktzeile|Ärger über Öl",
      "extra abc-123",
      "header twice True Grüße aus Köln",
      "saveall 2 0",
      "save True False True",
      "raw True True False False False",
      "delete True 1 True 2",
      "dele9 EIdReplyPOP3Error: keine solche Nachricht",
      "end False",
  };
  EXPECT_EQ(Lines(R.Output), AExpected);
  // The length is given because the data starts with a NUL: 3 + 6 + 1 = 10 bytes. The literal is
  // split after \x02 because 'b' is a hex digit and would become part of the escape.
  EXPECT_EQ(ReadFileBytes(AInbox / "x"), std::string("\x00\x01\x02"
                                                     "binaer\xff",
                                                     10));
  EXPECT_EQ(ReadFileBytes(AInbox / "passwd"), "root:x:0:0\n");
  // A target that is not an existing folder is taken as the file name to write, so the second
  // attachment lands here under a name chosen by the script.
  EXPECT_EQ(ReadFileBytes(AInbox / "kopie.txt"), "root:x:0:0\n");
  // Saving put a regular file in the place of the link, and the link's former target keeps its
  // content.
  EXPECT_FALSE(fs::is_symlink(AInbox / "passwd"));
  EXPECT_EQ(ReadFileBytes(TestFolder() / "fremd.txt"), "bleibt");
  // The file would appear here, one level above the inbox, if part of a path in an attachment name
  // were followed.
  EXPECT_FALSE(fs::exists(TestFolder() / "x"));
  std::vector<std::string> AInside;
  for (const auto& E : fs::directory_iterator(AInbox)) AInside.push_back(E.path().filename().string());
  // directory_iterator gives no fixed order. Comparing the complete list also shows that no
  // temporary file stays behind.
  std::sort(AInside.begin(), AInside.end());
  EXPECT_EQ(AInside, (std::vector<std::string>{"kopie.txt", "passwd", "x"}));
  // Read before the second login below adds its own commands, so the last entry is the QUIT of the
  // first session.
  const std::vector<std::string> ACommands = Lines(ReadFileBytes(ALog));
  EXPECT_EQ(ACommands.front(), "USER leser");
  EXPECT_EQ(ACommands.back(), "QUIT");
  // These are looked up without regard to order. "TOP 1 0" asks for the header with no body lines,
  // which lets RetrieveHeader avoid loading the whole message.
  for (const char* C : {"STAT", "LIST", "LIST 1", "TOP 1 0", "RETR 1", "RETR 2", "NOOP", "DELE 2", "RSET"})
    EXPECT_NE(std::find(ACommands.begin(), ACommands.end(), C), ACommands.end()) << C;

  // A refused login says so without the password the server echoed.
  const auto AWrong = RunScript(AScript, {std::to_string(AServer.Port), AInbox.string(), "Falsch-9999"});
  EXPECT_EQ(AWrong.ExitCode, 0);
  EXPECT_NE(AWrong.Output.find("refused EIdReplyPOP3Error: Anmeldung abgelehnt fuer ***"), std::string::npos)
      << AWrong.Output;
  // Covers both runs and both streams, with the correct and the wrong password, so an error text
  // that quotes the login would be found as well.
  for (const std::string* O : {&R.Output, &R.Errors, &AWrong.Output, &AWrong.Errors}) {
    EXPECT_EQ(O->find(APassword), std::string::npos);
    EXPECT_EQ(O->find("Falsch-9999"), std::string::npos);
  }
}

}  // namespace
