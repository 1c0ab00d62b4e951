/*
 * Checks the address, account and service functions against the kernel's own files under /sys, a
 * hand-built interface list and a scripted systemctl. The service tests install a fake runner
 * through SetSystemToolRunner, so a question or a job arrives as an argument vector, is recorded
 * and gets its answer from a small table of units. The tests then compare both the results and the
 * command lines. The fake has to live as long as service functions are called, and its destructor
 * takes the runner out again for later tests.
 */
#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "foundation/system/NetworkServices.h"
#include "foundation/system/SystemTools.h"

using namespace vindral;
using Argv = std::vector<std::string>;
namespace fs = std::filesystem;

// The expected list comes from sysfs, so the test fits the machine it runs on, even one without an
// adapter: then both lists are empty and the single address is "".
TEST(NetworkServices, AdapterAddressesAreThoseOfTheInterfaces) {
  std::vector<std::string> Expected;
  for (const auto& Entry : fs::directory_iterator("/sys/class/net")) {
    std::ifstream Type(Entry.path() / "type"), Address(Entry.path() / "address");
    int LinkType = 0;
    // A link whose type or address cannot be read is skipped. 17 characters are six hex pairs and
    // five colons, so hardware addresses of another length drop out too.
    std::string Text;
    // 772 is the loopback device, which has no hardware address.
    if (!(Type >> LinkType) || LinkType == 772 || !(Address >> Text) || Text.size() != 17) continue;
    std::replace(Text.begin(), Text.end(), ':', '-');
    Expected.push_back(Text);
  }
  // The old entry shows that the list is replaced and not appended to.
  std::vector<std::string> Addresses = {"stale"};
  const int Count = GetMACAddresses(Addresses, "");
  EXPECT_EQ(Count, int(Addresses.size()));
  // Directory order and the function's order need not agree, so copies are sorted. Addresses keeps
  // its own order, because its first entry is compared with GetMACAddress below.
  std::vector<std::string> Sorted = Addresses;
  std::sort(Sorted.begin(), Sorted.end());
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Sorted, Expected);
  EXPECT_EQ(GetMACAddress(""), Addresses.empty() ? "" : Addresses[0]);
  EXPECT_EQ(GetMACAddress("localhost"), GetMACAddress(""));

  // Another computer's name, with or without the leading backslashes, gives no address, and what
  // the call above left in the list is cleared.
  EXPECT_EQ(GetMACAddresses(Addresses, "\\\\ANDERER-RECHNER"), 0);
  EXPECT_TRUE(Addresses.empty());
  EXPECT_EQ(GetMACAddress("anderer-rechner"), "");
}

// Every adapter is listed, however many there are; the loopback, other
// address families and addresses of another length are not adapters.
TEST(NetworkServices, EveryAdapterOfTheListIsCounted) {
  // Last becomes the final byte of the address and so tells the rows apart in the result. Rows 1,
  // 0xAB, 6, 7 and 9 must come through; 2 is a loopback, 3 has the wrong family, and 5 and 8 have
  // lengths 0 and 20.
  struct Interface {
    sa_family_t Family;
    unsigned Flags;
    unsigned char Length, Last;
  } Interfaces[] = {{AF_PACKET, 0, 6, 1}, {AF_PACKET, IFF_LOOPBACK, 6, 2},
                    {AF_INET, 0, 6, 3},   {AF_PACKET, 0, 6, 0xAB},
                    {AF_PACKET, 0, 0, 5}, {AF_PACKET, 0, 6, 6},
                    {AF_PACKET, 0, 6, 7}, {AF_PACKET, 0, 20, 8},
                    {AF_PACKET, 0, 6, 9}};
  constexpr size_t Count = std::size(Interfaces);
  sockaddr_ll Links[Count] = {};
  ifaddrs Entries[Count] = {};
  for (size_t I = 0; I < Count; ++I) {
    Links[I].sll_family = Interfaces[I].Family;
    Links[I].sll_halen = Interfaces[I].Length;
    // Six bytes are stored whatever length the row claims, so only sll_halen can make the function
    // drop the rows with 0 and 20.
    const unsigned char Address[6] = {0x00, 0x0c, 0x29, 0xab, 0xcd, Interfaces[I].Last};
    std::copy(Address, Address + 6, Links[I].sll_addr);
    Entries[I].ifa_addr = reinterpret_cast<sockaddr*>(&Links[I]);
    Entries[I].ifa_flags = Interfaces[I].Flags;
    // The entries form the same kind of chain that getifaddrs returns, but they live in local
    // arrays and must not be passed to freeifaddrs.
    Entries[I].ifa_next = I + 1 < Count ? &Entries[I + 1] : nullptr;
  }
  std::vector<std::string> Addresses = {"stale"};
  // The result keeps the order of the chain and writes two lower-case hex digits per byte: 1
  // becomes "01" and 0xAB becomes "ab".
  EXPECT_EQ(AdapterAddresses(Entries, Addresses), 5);
  EXPECT_EQ(Addresses, (std::vector<std::string>{"00-0c-29-ab-cd-01", "00-0c-29-ab-cd-ab", "00-0c-29-ab-cd-06",
                                                 "00-0c-29-ab-cd-07", "00-0c-29-ab-cd-09"}));
  // A null chain counts as no interfaces and still empties the list.
  EXPECT_EQ(AdapterAddresses(nullptr, Addresses), 0);
  EXPECT_TRUE(Addresses.empty());
}

TEST(NetworkServices, AccountsAndNetworkDrivesGiveFailureValues) {
  EXPECT_FALSE(ConnectNetworkDrive("Z:", "//server/share", "user", "geheim", true));
  EXPECT_FALSE(DisconnectNetworkDrive("Z:", /*NoMoreRestoreAtLogon=*/true, /*Force=*/true));
  EXPECT_FALSE(Logon("user", "", "geheim"));
  EXPECT_FALSE(ChangeUser("user", "domain", "geheim"));
  EXPECT_FALSE(ChangeUserReset());
  // /bin/true would end with 0, so -1 cannot be its exit code.
  EXPECT_EQ(RunAs("user", "", "falsch", "/bin/true", "", "", 1, true), -1);
  EXPECT_EQ(ENetBIOSError(6).Message(), "NetBios Fehler\r\nFehlercode 6");
}

namespace {

// A systemctl of canned answers: the units it knows and the calls it got.
struct FakeSystemctl {
  // State holds the ActiveState word as systemctl prints it, for example "activating".
  struct Unit {
    std::string Description, State;
  };
  std::map<std::string, Unit> Units;
  std::vector<Argv> Calls;
  // States a unit passes through after a start or stop job.
  std::map<std::string, std::vector<std::string>> After;

  // The runner keeps a pointer to this object, so the fake must stay where it was built, and a
  // second one would replace the runner of the first.
  FakeSystemctl() {
    SetSystemToolRunner([this](const Argv& A, std::string& Output) { return Run(A, Output); });
  }
  // The body runs before the members are destroyed, so the runner is gone before Calls and Units
  // are.
  ~FakeSystemctl() { SetSystemToolRunner({}); }

  // Records the call first, even one it then fails, and returns the exit code. It knows the
  // questions "show" and "list-units" and the jobs wrapped in "timeout"; anything else ends with
  // 1.
  int Run(const Argv& A, std::string& Output) {
    Calls.push_back(A);
    Output.clear();
    if (A.size() == 6 && A[0] == "systemctl" && A[1] == "show") {
      auto It = Units.find(A[5]);
      if (It == Units.end()) {
        // An unknown unit still gives exit code 0, as with the real systemctl. Callers have to
        // learn from LoadState that it is missing.
        Output = "LoadState=not-found\nActiveState=inactive\nDescription=" + A[5] + "\n";
        return 0;
      }
      // A unit without a script gets an empty list here and keeps its State.
      auto& Pending = After[A[5]];
      if (!Pending.empty()) {
        // One question uses up one scripted state, and the last one stays. With {"inactive",
        // "active"} the first question sees inactive, the second and later ones active.
        It->second.State = Pending.front();
        Pending.erase(Pending.begin());
      }
      // Description comes first although it is asked for last, so the answer has to be parsed by
      // property name and not by position.
      Output = "Description=" + It->second.Description + "\nLoadState=loaded\nActiveState=" + It->second.State + "\n";
      return 0;
    }
    if (A.size() >= 2 && A[0] == "systemctl" && A[1] == "list-units") {
      for (const auto& [Name, U] : Units) Output += Name + " loaded " + U.State + " running " + U.Description + "\n";
      // A unit that others refer to but that is not installed can appear in such a list. Lookups
      // must pass over it.
      Output += "gone.service not-found inactive dead gone.service\n";
      return 0;
    }
    // A job only reports whether the unit is known. It does not touch State, so a test that wants
    // a change must script it in After.
    if (A.size() == 7 && A[0] == "timeout") return Units.count(A[6]) ? 0 : 5;
    return 1;
  }
};

// The "--" ends the options, so a unit name that starts with a dash is not taken for one.
const Argv kShowCups = {"systemctl", "show",        "--no-pager", "--property=LoadState,ActiveState,Description",
                        "--",        "cups.service"};

}  // namespace

TEST(NetworkServices, ServicesAreSystemdUnits) {
  FakeSystemctl Systemctl;
  Systemctl.Units = {
      {"cups.service", {"CUPS Scheduler", "active"}},
      {"ssh.service", {"OpenBSD Secure Shell server", "inactive"}},
      {"boot.service", {"Boot Job", "activating"}},
      {"halt.service", {"Halt Job", "deactivating"}},
      {"bad.service", {"Broken One", "failed"}},
      {"long.service", {"Dienst " + std::string(230, 'x') + " für " + std::string(40, 'y'), "inactive"}}};
  // active gives 4, activating 2 and deactivating 3. A failed unit counts as stopped and gives 1
  // like an inactive one, and -1 means there is no such unit.
  struct {
    std::string Unit;
    int Status;
  } States[] = {{"cups.service", 4}, {"ssh.service", 1}, {"boot.service", 2},
                {"halt.service", 3}, {"bad.service", 1}, {"nosuch.service", -1}};
  for (const auto& S : States) EXPECT_EQ(ServiceGetStatus("", S.Unit), S.Status) << S.Unit;
  EXPECT_TRUE(ServiceRunning("", "cups.service"));
  EXPECT_FALSE(ServiceRunning("", "nosuch.service"));
  EXPECT_TRUE(ServiceStopped("", "bad.service"));

  // Cleared so that the comparison below also proves that one question is enough for a display
  // name.
  Systemctl.Calls.clear();
  EXPECT_EQ(ServiceGetDisplayName("", "cups.service"), "CUPS Scheduler");
  EXPECT_EQ(Systemctl.Calls, (std::vector<Argv>{kShowCups}));
  EXPECT_EQ(ServiceGetDisplayName("", "nosuch.service"), "");
  // At most 255 characters, not bytes: 7 + 230 + 5 + 13.
  EXPECT_EQ(ServiceGetDisplayName("", "long.service"),
            "Dienst " + std::string(230, 'x') + " für " + std::string(13, 'y'));
  // The display name is matched without regard to case, and the answer is the unit name with its
  // suffix.
  EXPECT_EQ(ServiceGetKeyName("", "openbsd secure shell SERVER"), "ssh.service");
  // The not-found row has its own name as description, so this text would match if such rows were
  // not dropped.
  EXPECT_EQ(ServiceGetKeyName("", "gone.service"), "");
  EXPECT_EQ(Systemctl.Calls.back(),
            (Argv{"systemctl", "list-units", "--type=service", "--all", "--no-legend", "--no-pager", "--plain"}));

  std::vector<std::string> List = {"stale"};
  // The fourth argument picks what is listed: 1 gives unit names, 0 display names, and 2 an empty
  // list that still counts as success.
  ASSERT_TRUE(ServiceGetList("", SERVICE_WIN32, SERVICE_STATE_ALL, 1, List));
  EXPECT_EQ(List.size(), 6u);
  // Units on their way up or down count as active, hence "Boot Job" and "Halt Job" beside the
  // running one.
  ASSERT_TRUE(ServiceGetList("", SERVICE_WIN32_OWN_PROCESS, SERVICE_ACTIVE, 0, List));
  EXPECT_EQ(List, (std::vector<std::string>{"Boot Job", "CUPS Scheduler", "Halt Job"}));
  // The failed unit is listed among the inactive ones, in line with its status 1.
  ASSERT_TRUE(ServiceGetList("", SERVICE_WIN32, SERVICE_INACTIVE, 1, List));
  EXPECT_EQ(List, (std::vector<std::string>{"bad.service", "long.service", "ssh.service"}));
  ASSERT_TRUE(ServiceGetList("", SERVICE_WIN32, SERVICE_STATE_ALL, 2, List));
  EXPECT_TRUE(List.empty());
  // Drivers are not units, so asking for them succeeds with nothing found. That differs from the
  // failure for another computer below.
  ASSERT_TRUE(ServiceGetList("", SERVICE_KERNEL_DRIVER, SERVICE_STATE_ALL, 1, List));
  EXPECT_TRUE(List.empty());

  // Another computer's services cannot be reached.
  Systemctl.Calls.clear();
  EXPECT_EQ(ServiceGetStatus("server", "cups.service"), -1);
  EXPECT_EQ(ServiceGetDisplayName("server", "cups.service"), "");
  EXPECT_EQ(ServiceGetKeyName("server", "CUPS Scheduler"), "");
  EXPECT_FALSE(ServiceGetList("server", SERVICE_WIN32, SERVICE_STATE_ALL, 0, List));
  EXPECT_FALSE(ServiceStart("server", "cups.service"));
  // The refusal comes before any command, since systemctl would have answered for this machine
  // instead.
  EXPECT_TRUE(Systemctl.Calls.empty());
}

TEST(NetworkServices, StartAndStopWaitWhilePending) {
  FakeSystemctl Systemctl;
  Systemctl.Units = {{"ssh.service", {"OpenBSD Secure Shell server", "inactive"}},
                     {"cups.service", {"CUPS Scheduler", "active"}}};
  // The first question sees "inactive", then the job is sent, then three polls see activating,
  // activating and active: 1 + 1 + 3 = 5 calls.
  Systemctl.After["ssh.service"] = {"inactive", "activating", "activating", "active"};
  EXPECT_TRUE(ServiceStart("", "ssh.service"));
  EXPECT_EQ(Systemctl.Calls[1],
            (Argv{"timeout", "30", "systemctl", "start", "--no-ask-password", "--", "ssh.service"}));
  EXPECT_EQ(Systemctl.Calls.size(), 5u);

  // A stop that ends in a failed start is over as soon as nothing is pending.
  Systemctl.Calls.clear();
  // The question sees "active", the job follows, and two polls see deactivating and active. That
  // makes four calls, and the result is false because the unit is running again.
  Systemctl.After["cups.service"] = {"active", "deactivating", "active"};
  EXPECT_FALSE(ServiceStop("", "cups.service"));
  EXPECT_EQ(Systemctl.Calls[1],
            (Argv{"timeout", "30", "systemctl", "stop", "--no-ask-password", "--", "cups.service"}));
  EXPECT_EQ(Systemctl.Calls.size(), 4u);

  Systemctl.Calls.clear();
  EXPECT_FALSE(ServiceStart("", "nosuch.service"));
  EXPECT_EQ(Systemctl.Calls.size(), 1u);  // asked, found missing, no job sent

  // A service that stays pending is given up at the limit.
  SetServiceWaitLimit(300);
  Systemctl.Calls.clear();
  // The script of this unit was used up by the first start, so this state now stays for good.
  Systemctl.Units["ssh.service"].State = "activating";
  EXPECT_FALSE(ServiceStart("", "ssh.service"));
  SetServiceWaitLimit(0);
  // The limit of 300 reaches timeout as "1". Rounded down it would be "0", which that program
  // takes as no limit at all.
  EXPECT_EQ(Systemctl.Calls[1], (Argv{"timeout", "1", "systemctl", "start", "--no-ask-password", "--", "ssh.service"}));
  // Three calls are the question, the job and at least one poll.
  EXPECT_GE(Systemctl.Calls.size(), 3u);  // polled, not sent and dropped
  EXPECT_LE(Systemctl.Calls.size(), 8u);  // with pauses between the polls
}
