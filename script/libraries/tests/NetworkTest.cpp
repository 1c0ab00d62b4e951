// Ping, host names and wake-on-LAN on the loopback: an echo of 127.0.0.1,
// the packet a UDP listener receives, the address texts that give it, and
// the connection functions through a script.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "platform/testing/TestSupport.h"
#include "script/libraries/helpers/LANWakeup.h"
#include "script/libraries/helpers/Ping.h"

namespace {

using namespace vindral;

// Checks name lookup, ping and wake-on-LAN packets by direct calls and then again through a script
// run by vslibrun. The direct tests need no other machine: wake-up packets are redirected to a UDP
// socket the test opens on the loopback, and failing lookups use a name under .invalid, a domain
// reserved so that it does not resolve. The expected values also fix what happens to output
// variables when a call fails.
TEST(Network, PingsTheLoopbackAndResolvesNames) {
  const int R = PingAddress("127.0.0.1", 2000);
  // -2 only where the system allows neither kind of ICMP socket.
  EXPECT_TRUE(R >= 0 || R == -2) << R;
  EXPECT_EQ(PingHost("no-such-host.invalid", 500), -1);
  std::string A;
  EXPECT_TRUE(ResolveHostAddress("localhost", A));
  EXPECT_EQ(A, "127.0.0.1");
  EXPECT_FALSE(ResolveHostAddress("no-such-host.invalid", A));
  EXPECT_EQ(A, "");
  // Filled beforehand to show that a failed lookup empties the list instead of leaving old entries
  // in it.
  std::vector<std::string> All = {"alt"};
  EXPECT_FALSE(ResolveHostAddresses("no-such-host.invalid", All));
  EXPECT_TRUE(All.empty());
  EXPECT_TRUE(ResolveHostAddress("", A)) << "the local computer";
}

TEST(Network, WakeupPacketsReachAListenerWithTheExactBytes) {
  const int S = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in Addr{};
  Addr.sin_family = AF_INET;
  Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(S, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr), 0);
  socklen_t Len = sizeof Addr;
  ::getsockname(S, reinterpret_cast<sockaddr*>(&Addr), &Len);
  // Has to come after getsockname, as the kernel chose the port during bind.
  SetWakeupTarget({"127.0.0.1", ntohs(Addr.sin_port)});
  // Six FF bytes and sixteen copies of the 6-byte address make 102 bytes. The length 6 is given
  // because the address starts with a NUL, which would otherwise end the string at once.
  std::string Expected(6, char(0xFF));
  for (int I = 0; I < 16; ++I) Expected += std::string("\x00\x0C\x29\x4F\x8E\x35", 6);
  // Dashes, colons or no separators are accepted, and digits after the twelfth are ignored, since
  // the packet stays the same. Blanks, five bytes, a character that is not a hex digit and empty
  // text are refused.
  struct Case {
    const char* Text;
    bool Sent;
  } const Cases[] = {
      {"00-0C-29-4F-8E-35", true},  {"00:0c:29:4f:8e:35", true}, {"000C294F8E35", true},       {"000C294F8E35FF", true},
      {"00 0C 29 4F 8E 35", false}, {"00-0C-29-4F-8E", false},   {"00-0C-29-4F-8E-3G", false}, {"", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(SendMagicPacket(C.Text), C.Sent);
    pollfd P{S, POLLIN, 0};
    // An expected packet gets up to 2 seconds, while a refused address waits just 50 ms to show
    // that nothing was sent. A second packet from an earlier call would still be queued here and
    // make a refused case fail.
    const bool Arrived = ::poll(&P, 1, C.Sent ? 2000 : 50) == 1;
    EXPECT_EQ(Arrived, C.Sent);
    if (!Arrived) continue;
    char Buf[512];
    const ssize_t N = ::recv(S, Buf, sizeof Buf, 0);
    // recv gives -1 on failure, which would turn into a huge size; with max it compares as empty
    // text.
    EXPECT_EQ(std::string(Buf, size_t(std::max<ssize_t>(N, 0))), Expected);
  }
  SetWakeupTarget({});
  ::close(S);
}

TEST(Network, ConnectionFunctionsThroughAScript) {
  const auto File = vindral::testing::TestFolder() / "net.vis";
  vindral::testing::WriteFileBytes(File, R"(
var L: TStringList;
var R: String;
L := TStringList.Create;
PrintLn(GetIPAddress('localhost') + ' ' + IntToStr(GetIPAddresses(L, 'localhost')) + ' ' + L.Strings[0] + ' "'
  + GetIPAddress('no-such-host.invalid') + '" ' + IntToStr(GetIPAddresses(L, 'no-such-host.invalid')) + ' ' + IntToStr(L.Count)
  + ' ' + IntToStr(GetIPAddresses(nil, 'localhost')));
PrintLn(IntToStr(Ping('300.1.1.1', 500)));
if Ping('127.0.0.1', 2000) >= -2 then PrintLn('pinged');
// Leading zeros still make an address, read as decimal.
if (Ping('127.000.000.001', 2000) >= 0) = (Ping('127.0.0.1', 2000) >= 0) then PrintLn('zeros');
R := 'alt';
if not GroupwiseCommand('X', R) then PrintLn('groupwise ' + R);
if not ConnectNetworkDrive('Z:', '//server/share', '', '', False) then PrintLn('no drive');
if not WakeupComputer('00 0C 29 4F 8E 35') then PrintLn('no wakeup');
)");
  const auto R = vindral::testing::RunProcess({std::string(VINDRAL_BINARY_DIR) + "/bin/vslibrun", File.string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
  // In the first line the failed lookup gives 0 while the list still counts 1, so here the earlier
  // entry stays, and a nil list gives 0. "pinged" accepts even -2, so it merely shows that the
  // call returned. GroupwiseCommand fails and leaves R as it was.
  EXPECT_EQ(R.Output, "127.0.0.1 1 127.0.0.1 \"\" 0 1 0\n-1\npinged\nzeros\ngroupwise alt\nno drive\nno wakeup\n");
}

}  // namespace
