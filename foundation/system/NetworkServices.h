#pragma once
// Network adapters, network drives, users and services for scripts.
//
// Adapter addresses come from the interfaces of this computer; another
// computer's adapters cannot be asked. A logon checks the credentials
// through PAM (service "login") and opens no session. Network drives,
// changing the user and starting a program as another user need privileges
// the program does not take, so they give their failure values; passwords
// are neither kept nor written anywhere. Services are systemd units
// (key name = unit, display name = its Description), reached through
// systemctl; services of another computer give the failure values.

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

struct ifaddrs;

namespace vindral {

// "NetBios Fehler" CR LF "Fehlercode " and the code: the adapters could not be listed.
class ENetBIOSError : public Exception {
 public:
  explicit ENetBIOSError(int Code);
  std::string ClassName() const override { return "ENetBIOSError"; }
};

// Clears Addresses and adds each adapter's hardware address as
// "00-0c-29-ab-cd-ef"; the number of adapters. 0 for another computer.
int GetMACAddresses(std::vector<std::string>& Addresses, const std::string& MachineName);
std::string GetMACAddress(const std::string& MachineName);
// The part of GetMACAddresses that reads the interface list (getifaddrs):
// every interface with a 6-byte hardware address but the loopback, in list order.
int AdapterAddresses(const ifaddrs* List, std::vector<std::string>& Addresses);

bool ConnectNetworkDrive(const std::string& Drive, const std::string& Dir, const std::string& User,
                         const std::string& Pass, bool RestoreAtLogon);
bool DisconnectNetworkDrive(const std::string& Drive, bool NoMoreRestoreAtLogon, bool Force);
bool Logon(const std::string& User, const std::string& Domain, const std::string& Password);
bool ChangeUser(const std::string& User, const std::string& Domain, const std::string& Password);
bool ChangeUserReset();
// -1: the logon of step 3 fails, as it always does here.
int RunAs(const std::string& User, const std::string& Domain, const std::string& Password, const std::string& Prog,
          const std::string& Param, const std::string& Dir, int WindowState, bool Wait);

// Service states as the service manager numbers them.
inline constexpr int SERVICE_STOPPED = 1;
inline constexpr int SERVICE_START_PENDING = 2;
inline constexpr int SERVICE_STOP_PENDING = 3;
inline constexpr int SERVICE_RUNNING = 4;
// Service types and the state filter of ServiceGetList.
inline constexpr int SERVICE_KERNEL_DRIVER = 0x01;
inline constexpr int SERVICE_FILE_SYSTEM_DRIVER = 0x02;
inline constexpr int SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr int SERVICE_WIN32_SHARE_PROCESS = 0x20;
inline constexpr int SERVICE_WIN32 = 0x30;
inline constexpr int SERVICE_ACTIVE = 1;
inline constexpr int SERVICE_INACTIVE = 2;
inline constexpr int SERVICE_STATE_ALL = 3;
// How long ServiceStart and ServiceStop wait for the service at most.
inline constexpr int kServiceWaitLimitMs = 30000;
// Another limit, for tests; 0 restores kServiceWaitLimitMs.
void SetServiceWaitLimit(int Milliseconds);

std::string ServiceGetDisplayName(const std::string& Machine, const std::string& ServiceKeyName);
std::string ServiceGetKeyName(const std::string& Machine, const std::string& ServiceDispName);
// Services are listed for the types SERVICE_WIN32 (either bit); drivers are
// not systemd services, so a list of them is empty.
bool ServiceGetList(const std::string& Machine, int ServiceType, int ServiceState, int ServiceNameType,
                    std::vector<std::string>& List);
// active (and reloading) 4, activating 2, deactivating 3, inactive and failed
// 1; -1 when the unit does not exist or cannot be asked.
int ServiceGetStatus(const std::string& Machine, const std::string& Service);
bool ServiceRunning(const std::string& Machine, const std::string& Service);
bool ServiceStopped(const std::string& Machine, const std::string& Service);
bool ServiceStart(const std::string& Machine, const std::string& Service);
bool ServiceStop(const std::string& Machine, const std::string& Service);

}  // namespace vindral
