/*
 * Answers questions about adapters, credentials and systemd services for the computer it runs on.
 * Machine names pass through one test first, and a foreign name ends in the failure value. Service
 * queries run systemctl and parse its text, either the properties of one unit or the list of
 * loaded units, and translate the state words into numbers. Starting and stopping share one
 * routine that sends the job and then polls the status within a common wait limit. Logon runs a
 * PAM conversation that answers from the caller's strings.
 */
#include "foundation/system/NetworkServices.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

#include "foundation/system/SystemTools.h"
#include "foundation/text/TextCase.h"
#include "foundation/text/Utf8Text.h"

namespace vindral {

namespace {

using TClock = std::chrono::steady_clock;

int ServiceWaitLimit = kServiceWaitLimitMs;

// Names are handed out with at most 255 characters.
std::string AtMost255(const std::string& Name) {
  // Code points are counted, not bytes, so the cut cannot split a UTF-8 character: 255 two-byte
  // letters are 510 bytes and pass whole.
  const std::u32string Points = Utf8ToCodePoints(Name);
  return Points.size() <= 255 ? Name : CodePointsToUtf8(std::u32string_view(Points).substr(0, 255));
}

// An empty name, "localhost" or this computer's own name is this computer.
bool IsThisComputer(const std::string& Machine) {
  // Leading pairs of backslashes are dropped, so a name in network path form compares like the
  // bare one; backslash pairs alone leave an empty name, which is this computer.
  std::string Name = Machine;
  while (Name.rfind("\\\\", 0) == 0) Name.erase(0, 2);
  if (Name.empty() || Name == "." || CompareTextNoCase(Name, "localhost") == 0) return true;
  // The buffer is zeroed and offered one byte short, so the name stays terminated even when
  // gethostname cuts it off.
  char Host[256] = {};
  // When the own name cannot be found out, the machine counts as a foreign one and callers give
  // their failure values.
  if (gethostname(Host, sizeof Host - 1) != 0) return false;
  return CompareTextNoCase(Name, Host) == 0;
}

// An empty map means that the tool failed or the unit does not exist; callers need not tell the
// two apart. The "--" keeps a unit name starting with a dash from being read as an option.
std::map<std::string, std::string> ShowUnit(const std::string& Unit) {
  std::map<std::string, std::string> Properties;
  std::string Output;
  if (RunSystemTool({"systemctl", "show", "--no-pager", "--property=LoadState,ActiveState,Description", "--", Unit},
                    Output) != 0)
    return Properties;
  std::istringstream Lines(Output);
  std::string Line;
  while (std::getline(Lines, Line)) {
    // Only the first "=" separates, so "Description=A=B" yields the value "A=B".
    const size_t Equal = Line.find('=');
    if (Equal != std::string::npos) Properties[Line.substr(0, Equal)] = Line.substr(Equal + 1);
  }
  // A unit systemd knows nothing of is still shown, as "not-found".
  if (Properties["LoadState"].empty() || Properties["LoadState"] == "not-found") Properties.clear();
  return Properties;
}

int StateNumber(const std::string& ActiveState) {
  if (ActiveState == "active" || ActiveState == "reloading" || ActiveState == "refreshing") return SERVICE_RUNNING;
  if (ActiveState == "activating") return SERVICE_START_PENDING;
  if (ActiveState == "deactivating") return SERVICE_STOP_PENDING;
  if (ActiveState == "inactive" || ActiveState == "failed" || ActiveState == "maintenance") return SERVICE_STOPPED;
  // A state word without a number gives the same -1 as a missing unit, and ChangeServiceState then
  // stops waiting because it is not a pending state.
  return -1;
}

struct TUnitLine {
  std::string Unit, Description;
  int State;
};

// The services systemd has loaded, from "list-units": UNIT LOAD ACTIVE SUB DESCRIPTION.
bool ListServices(std::vector<TUnitLine>& Units) {
  std::string Output;
  if (RunSystemTool({"systemctl", "list-units", "--type=service", "--all", "--no-legend", "--no-pager", "--plain"},
                    Output) != 0)
    return false;
  std::istringstream Lines(Output);
  std::string Line;
  while (std::getline(Lines, Line)) {
    std::istringstream Fields(Line);
    TUnitLine Unit;
    std::string Load, Active, Sub;
    // A line with fewer than four words is no unit row and is skipped.
    if (!(Fields >> Unit.Unit >> Load >> Active >> Sub)) continue;
    // std::ws eats the column padding, then the rest of the line is taken with its inner spaces. A
    // missing description stays empty and does not drop the row.
    std::getline(Fields >> std::ws, Unit.Description);
    Unit.State = StateNumber(Active);
    // systemd also lists units that others merely refer to; they are left out here as ShowUnit
    // leaves them out.
    if (Load == "not-found") continue;
    Units.push_back(Unit);
  }
  return true;
}

// Sends the start or stop job and waits, at most ServiceWaitLimit, until
// the service has reached State or has left the pending states.
bool ChangeServiceState(const std::string& Machine, const std::string& Service, const char* Verb, int State) {
  // The status query comes first so that no job is sent for a unit that does not exist.
  if (!IsThisComputer(Machine) || Service.empty() || ServiceGetStatus(Machine, Service) < 0) return false;
  // One copy serves both the deadline and the timeout argument, so the two agree even if the limit
  // is set anew meanwhile.
  const int Limit = ServiceWaitLimit;
  // The deadline is taken before systemctl runs, so the time spent there counts too. A limit of
  // 1500 ms gives timeout (1500 + 999) / 1000 = 2 seconds.
  const auto Deadline = TClock::now() + std::chrono::milliseconds(Limit);
  std::string Output;
  // systemctl waits for the job itself; timeout bounds that wait (in whole
  // seconds, as 0 would mean no bound).
  if (RunSystemTool(
          {"timeout", std::to_string((Limit + 999) / 1000), "systemctl", Verb, "--no-ask-password", "--", Service},
          Output) != 0)
    return false;
  for (;;) {
    // The status is read before the deadline is tested, so a service that got there during a long
    // systemctl call still counts as a success.
    const int Now = ServiceGetStatus(Machine, Service);
    if (Now == State) return true;
    if ((Now != SERVICE_START_PENDING && Now != SERVICE_STOP_PENDING) || TClock::now() >= Deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

ENetBIOSError::ENetBIOSError(int Code) : Exception("NetBios Fehler\r\nFehlercode " + std::to_string(Code)) {}

int AdapterAddresses(const ifaddrs* List, std::vector<std::string>& Addresses) {
  Addresses.clear();
  for (const ifaddrs* Entry = List; Entry; Entry = Entry->ifa_next) {
    // getifaddrs gives one entry per address, so an interface can appear several times; only its
    // AF_PACKET entry carries the hardware address. An entry may have no address at all, hence the
    // null test first.
    if (!Entry->ifa_addr || Entry->ifa_addr->sa_family != AF_PACKET || (Entry->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* Link = reinterpret_cast<const sockaddr_ll*>(Entry->ifa_addr);
    if (Link->sll_halen != 6) continue;
    // Six pairs of hex digits and five dashes are 17 characters, plus the terminator.
    char Text[18];
    const unsigned char* A = Link->sll_addr;
    std::snprintf(Text, sizeof Text, "%2.2x-%2.2x-%2.2x-%2.2x-%2.2x-%2.2x", A[0], A[1], A[2], A[3], A[4], A[5]);
    Addresses.emplace_back(Text);
  }
  return int(Addresses.size());
}

int GetMACAddresses(std::vector<std::string>& Addresses, const std::string& MachineName) {
  Addresses.clear();
  if (!IsThisComputer(MachineName)) return 0;
  ifaddrs* List = nullptr;
  if (getifaddrs(&List) != 0) throw ENetBIOSError(errno);
  // The addresses are copied out as text, so the list can be freed right after.
  const int Count = AdapterAddresses(List, Addresses);
  freeifaddrs(List);
  return Count;
}

// The first adapter in list order; empty when there is none or for another computer. An
// ENetBIOSError passes through to the caller.
std::string GetMACAddress(const std::string& MachineName) {
  std::vector<std::string> Addresses;
  GetMACAddresses(Addresses, MachineName);
  return Addresses.empty() ? std::string() : Addresses.front();
}

bool ConnectNetworkDrive(const std::string&, const std::string&, const std::string&, const std::string&, bool) {
  return false;
}
bool DisconnectNetworkDrive(const std::string&, bool, bool) {
  return false;
}
namespace {

// Points at Logon's own arguments, so it is valid only while that call runs.
struct TLogonAnswers {
  const std::string* User;
  const std::string* Password;
};

// Answers PAM's questions: the user name where it echoes, the password
// where it does not; nothing is shown or kept.
int Converse(int Count, const pam_message** Messages, pam_response** Responses, void* Data) {
  if (Count <= 0 || Count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  const auto* A = static_cast<const TLogonAnswers*>(Data);
  // PAM releases the array and each answer with free(), so they must come from calloc and strdup,
  // not new. Zeroed entries leave a null answer for messages that ask nothing.
  auto* R = static_cast<pam_response*>(std::calloc(size_t(Count), sizeof(pam_response)));
  if (!R) return PAM_BUF_ERR;
  for (int I = 0; I < Count; ++I) {
    if (Messages[I]->msg_style == PAM_PROMPT_ECHO_OFF)
      R[I].resp = strdup(A->Password->c_str());
    else if (Messages[I]->msg_style == PAM_PROMPT_ECHO_ON)
      R[I].resp = strdup(A->User->c_str());
  }
  *Responses = R;
  return PAM_SUCCESS;
}

}  // namespace

bool Logon(const std::string& User, const std::string&, const std::string& Password) {
  // A logon checks the credentials as the console's login does and opens no
  // session; the domain has no meaning for local accounts.
  if (User.empty() || Password.empty()) return false;
  // PAM keeps using both structures until pam_end, so they have to live in this scope.
  TLogonAnswers Answers{&User, &Password};
  const pam_conv Conversation{Converse, &Answers};
  pam_handle_t* Handle = nullptr;
  if (pam_start("login", User.c_str(), &Conversation, &Handle) != PAM_SUCCESS) return false;
  int Rc = pam_authenticate(Handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  // The account check, for an expired account for instance, runs only after the password was
  // accepted; pam_end gets the result of the last step either way.
  if (Rc == PAM_SUCCESS) Rc = pam_acct_mgmt(Handle, PAM_SILENT);
  pam_end(Handle, Rc);
  return Rc == PAM_SUCCESS;
}
bool ChangeUser(const std::string&, const std::string&, const std::string&) {
  return false;
}
bool ChangeUserReset() {
  return false;
}
int RunAs(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
          const std::string&, int, bool) {
  return -1;
}

std::string ServiceGetDisplayName(const std::string& Machine, const std::string& ServiceKeyName) {
  if (!IsThisComputer(Machine) || ServiceKeyName.empty()) return {};
  auto Properties = ShowUnit(ServiceKeyName);
  return AtMost255(Properties["Description"]);
}

// Compares without case; when several units share a description, the first in systemctl's order
// wins.
std::string ServiceGetKeyName(const std::string& Machine, const std::string& ServiceDispName) {
  std::vector<TUnitLine> Units;
  if (!IsThisComputer(Machine) || ServiceDispName.empty() || !ListServices(Units)) return {};
  for (const auto& Unit : Units)
    if (CompareTextNoCase(Unit.Description, ServiceDispName) == 0) return AtMost255(Unit.Unit);
  return {};
}

bool ServiceGetList(const std::string& Machine, int ServiceType, int ServiceState, int ServiceNameType,
                    std::vector<std::string>& List) {
  std::vector<TUnitLine> Units;
  if (!IsThisComputer(Machine) || !ListServices(Units)) return false;
  // Cleared only once the units are at hand: when the call returns false, List keeps its former
  // content.
  List.clear();
  if (!(ServiceType & SERVICE_WIN32) || (ServiceNameType != 0 && ServiceNameType != 1)) return true;
  for (const auto& Unit : Units) {
    // "Active" is every state but stopped, as the service manager counts it.
    const bool Active = Unit.State != SERVICE_STOPPED;
    // A filter of 1 keeps running and pending services, 2 keeps stopped ones, 3 keeps both. A
    // state of -1 counts as active.
    if ((Active && !(ServiceState & SERVICE_ACTIVE)) || (!Active && !(ServiceState & SERVICE_INACTIVE))) continue;
    List.push_back(ServiceNameType == 0 ? Unit.Description : Unit.Unit);
  }
  return true;
}

int ServiceGetStatus(const std::string& Machine, const std::string& Service) {
  if (!IsThisComputer(Machine) || Service.empty()) return -1;
  auto Properties = ShowUnit(Service);
  return Properties.empty() ? -1 : StateNumber(Properties["ActiveState"]);
}

// An unknown service is neither running nor stopped: its status -1 makes both tests false.
bool ServiceRunning(const std::string& Machine, const std::string& Service) {
  return ServiceGetStatus(Machine, Service) == SERVICE_RUNNING;
}

bool ServiceStopped(const std::string& Machine, const std::string& Service) {
  return ServiceGetStatus(Machine, Service) == SERVICE_STOPPED;
}

void SetServiceWaitLimit(int Milliseconds) {
  ServiceWaitLimit = Milliseconds > 0 ? Milliseconds : kServiceWaitLimitMs;
}

bool ServiceStart(const std::string& Machine, const std::string& Service) {
  return ChangeServiceState(Machine, Service, "start", SERVICE_RUNNING);
}

bool ServiceStop(const std::string& Machine, const std::string& Service) {
  return ChangeServiceState(Machine, Service, "stop", SERVICE_STOPPED);
}

}  // namespace vindral
