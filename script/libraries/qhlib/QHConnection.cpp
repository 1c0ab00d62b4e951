// Unit QHConnection: connection state, network drives, IP and MAC
// addresses, ping and wake-on-LAN. The groupware client's automation object
// does not exist here, so GroupwiseCommand gives False.

#include <algorithm>
#include <cstdlib>

#include "foundation/system/NetworkServices.h"
#include "foundation/system/SystemInfo.h"
#include "script/libraries/helpers/LANWakeup.h"
#include "script/libraries/helpers/Ping.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral::qhlib {

namespace {

// "a.b.c.d" with four decimal numbers 0..255 is an address, written again
// without leading zeros (which the system's parser would refuse or read as
// octal); anything else is a name for the resolver.
bool DottedQuad(const std::string& S, std::string& AAddress) {
  AAddress.clear();
  int AParts = 0;
  size_t AStart = 0;
  // The bound includes S.size() so that an empty text or a trailing dot still yields one empty
  // part, which is refused: "1.2.3." fails on its fourth part. After a proper last part AStart is
  // one past the size and the loop ends.
  while (AStart <= S.size()) {
    size_t AEnd = S.find('.', AStart);
    if (AEnd == std::string::npos) AEnd = S.size();
    const std::string P = S.substr(AStart, AEnd - AStart);
    if (P.empty() || P.find_first_not_of("0123456789") != std::string::npos) return false;
    // Finds the first digit to keep: "007" gives 2 and leaves "7". In "000" there is none, and the
    // minimum with the last index keeps a single "0".
    const size_t AFirst = std::min(P.find_first_not_of('0'), P.size() - 1);
    // The length is checked before atoi, so a long row of digits cannot overflow it; "0256" passes
    // the length check and then fails as 256.
    if (P.size() - AFirst > 3 || std::atoi(P.c_str() + AFirst) > 255) return false;
    AAddress += (AParts ? "." : "") + P.substr(AFirst);
    ++AParts;
    AStart = AEnd + 1;
  }
  // Fewer or more than four parts are no address here: "10.1" goes to the resolver as a name.
  return AParts == 4;
}

}  // namespace

// Handlers fetch their arguments by name, so a parameter renamed in a list has to be renamed in
// its handler too. GroupwiseCommand leaves RetStr unchanged. Wake-on-LAN has no reply, so the
// result of WakeupComputer cannot tell whether the machine really woke.
void DeclareConnection(TvsUnit& U) {
  AddFunctions(U, {
                      {"Connected", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(AttachedToNetwork())); }},
                      {"ConnectNetworkDrive",
                       {{"Drive", "String"},
                        {"Dir", "String"},
                        {"User", "String"},
                        {"Pass", "String"},
                        {"RestoreAtLogon", "Boolean"}},
                       "Boolean",
                       [](TProgramInfo& I) {
                         Result(I, Variant(ConnectNetworkDrive(Str(I, "Drive"), Str(I, "Dir"), Str(I, "User"),
                                                               Str(I, "Pass"), Bool(I, "RestoreAtLogon"))));
                       }},
                      {"DisconnectNetworkDrive",
                       {{"Drive", "String"}, {"NoMoreRestoreAtLogon", "Boolean"}, {"Force", "Boolean"}},
                       "Boolean",
                       [](TProgramInfo& I) {
                         Result(I, Variant(DisconnectNetworkDrive(Str(I, "Drive"), Bool(I, "NoMoreRestoreAtLogon"),
                                                                  Bool(I, "Force"))));
                       }},
                      {"GetIPAddress",
                       {{"MachineName", "String"}},
                       "String",
                       [](TProgramInfo& I) {
                         std::string A;
                         // A name that cannot be resolved gives an empty string, not an error.
                         ResultStr(I, ResolveHostAddress(Str(I, "MachineName"), A) ? A : std::string());
                       }},
                      {"GetIPAddresses",
                       {{"Addresses", "TStringList"}, {"MachineName", "String"}},
                       "Integer",
                       [](TProgramInfo& I) {
                         TStringListData* L = StringListArg(I, "Addresses");
                         std::vector<std::string> A;
                         // Without a list, or when the name is not resolved, the result is 0 and
                         // the script's list is not touched.
                         if (!L || !ResolveHostAddresses(Str(I, "MachineName"), A))
                           return Result(I, Variant(int32_t(0)));
                         SetLines(*L, A);
                         Result(I, Variant(int32_t(A.size())));
                       }},
                      {"GetMACAddress",
                       {{"MachineName", "String"}},
                       "String",
                       [](TProgramInfo& I) { ResultStr(I, GetMACAddress(Str(I, "MachineName"))); }},
                      {"GetMACAddresses",
                       {{"Addresses", "TStringList"}, {"MachineName", "String"}},
                       "Integer",
                       [](TProgramInfo& I) {
                         TStringListData* L = StringListArg(I, "Addresses");
                         // The list is checked before the lookup, so a nil list costs no network
                         // access.
                         if (!L) return Result(I, Variant(int32_t(0)));
                         std::vector<std::string> A;
                         const int N = GetMACAddresses(A, Str(I, "MachineName"));
                         // Unlike in GetIPAddresses, the list is filled whatever the lookup
                         // returned, and the result is the lookup's own count.
                         SetLines(*L, A);
                         Result(I, Variant(int32_t(N)));
                       }},
                      {"GroupwiseCommand",
                       {{"CMD", "String"}, TvsParam::Var("RetStr", "String")},
                       "Boolean",
                       [](TProgramInfo& I) { Result(I, Variant(false)); }},
                      {"Ping",
                       {{"MachineName", "String"}, {"Timeout", "Integer"}},
                       "Integer",
                       [](TProgramInfo& I) {
                         const std::string AName = Str(I, "MachineName");
                         // Only the low 16 bits of the timeout count: 70000 becomes 4464 and -1
                         // becomes 65535.
                         const uint16_t ATimeout = uint16_t(uint32_t(Int(I, "Timeout")) & 0xFFFF);
                         std::string AAddress;
                         // An address goes to PingAddress in its rewritten form, without leading
                         // zeros; otherwise PingHost gets the name exactly as the script gave it.
                         Result(I, Variant(int32_t(DottedQuad(AName, AAddress) ? PingAddress(AAddress, ATimeout)
                                                                               : PingHost(AName, ATimeout))));
                       }},
                      {"WakeupComputer",
                       {{"MACAddress", "String"}},
                       "Boolean",
                       [](TProgramInfo& I) { Result(I, Variant(SendMagicPacket(Str(I, "MACAddress")))); }},
                  });
}

}  // namespace vindral::qhlib
