// Unit QHNT: logons and services. A logon is checked through PAM; services
// are systemd units through systemctl. Changing the user and starting a
// program as another user give their failure values.

#include "foundation/system/NetworkServices.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral::qhlib {

// Registers free functions, not a class: the calls share no object, and each passes its arguments
// to the system function of the same name. Handlers fetch arguments by parameter name, so the
// names here and the strings in the lambdas must stay equal.
void DeclareNT(TvsUnit& U) {
  // These descriptions are reused by several functions, so renaming one, for instance "Machine",
  // affects every handler that asks for it.
  const TvsParam AUser{"User", "String"}, ADomain{"Domain", "String"}, APassword{"Password", "String"},
      AMachine{"Machine", "String"}, AService{"Service", "String"};
  AddFunctions(
      U, {
             {"Logon",
              {AUser, ADomain, APassword},
              "Boolean",
              [](TProgramInfo& I) { Result(I, Variant(Logon(Str(I, "User"), Str(I, "Domain"), Str(I, "Password")))); }},
             {"ChangeUser",
              {AUser, ADomain, APassword},
              "Boolean",
              [](TProgramInfo& I) {
                // The handler keeps no state about the user; ChangeUserReset takes no arguments
                // and likewise just returns the Boolean it is given.
                Result(I, Variant(ChangeUser(Str(I, "User"), Str(I, "Domain"), Str(I, "Password"))));
              }},
             {"ChangeUserReset", {}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(ChangeUserReset())); }},
             {"RunAs",
              {AUser,
               ADomain,
               APassword,
               {"Prog", "String"},
               {"Param", "String"},
               {"Dir", "String"},
               {"WindowState", "Integer"},
               {"Wait", "Boolean"}},
              "Integer",
              [](TProgramInfo& I) {
                // All eight arguments are passed on in the declared order, and the outcome is
                // narrowed to the script's 32-bit Integer.
                Result(I,
                       Variant(int32_t(RunAs(Str(I, "User"), Str(I, "Domain"), Str(I, "Password"), Str(I, "Prog"),
                                             Str(I, "Param"), Str(I, "Dir"), Int(I, "WindowState"), Bool(I, "Wait")))));
              }},
             {"ServiceGetDisplayName",
              {AMachine, {"ServiceKeyName", "String"}},
              "String",
              [](TProgramInfo& I) {
                // The name is cut to at most 255 bytes: one of 300 bytes loses its last 45, a
                // shorter one is unchanged. An empty name is fine too, because substr accepts
                // position 0 in an empty string.
                ResultStr(I, ServiceGetDisplayName(Str(I, "Machine"), Str(I, "ServiceKeyName")).substr(0, 255));
              }},
             {"ServiceGetKeyName",
              {AMachine, {"ServiceDispName", "String"}},
              "String",
              [](TProgramInfo& I) {
                // The reverse lookup, from display name to key name, with the same limit of 255
                // bytes.
                ResultStr(I, ServiceGetKeyName(Str(I, "Machine"), Str(I, "ServiceDispName")).substr(0, 255));
              }},
             {"ServiceGetList",
              {AMachine,
               {"ServiceType", "Integer"},
               {"ServiceState", "Integer"},
               {"ServiceNameType", "Integer"},
               {"List", "TStringList"}},
              "Boolean",
              [](TProgramInfo& I) {
                // Names are collected in a local vector first, so the script's list is not touched
                // when the query fails.
                std::vector<std::string> ANames;
                const bool AOk = ServiceGetList(Str(I, "Machine"), Int(I, "ServiceType"), Int(I, "ServiceState"),
                                                Int(I, "ServiceNameType"), ANames);
                // A nil list takes nothing; the manager was still asked.
                if (AOk)
                  if (TStringListData* L = StringListArg(I, "List")) SetLines(*L, ANames);
                // The result reports the query alone: it is True even if the list was nil or no
                // service matched, as long as ServiceGetList succeeded.
                Result(I, Variant(AOk));
              }},
             {"ServiceGetStatus",
              {AMachine, AService},
              "Integer",
              [](TProgramInfo& I) {
                // The status goes to the script as a plain number; ServiceRunning and
                // ServiceStopped below give ready Boolean answers for the same pair of machine and
                // service.
                Result(I, Variant(int32_t(ServiceGetStatus(Str(I, "Machine"), Str(I, "Service")))));
              }},
             {"ServiceRunning",
              {AMachine, AService},
              "Boolean",
              [](TProgramInfo& I) { Result(I, Variant(ServiceRunning(Str(I, "Machine"), Str(I, "Service")))); }},
             {"ServiceStopped",
              {AMachine, AService},
              "Boolean",
              [](TProgramInfo& I) { Result(I, Variant(ServiceStopped(Str(I, "Machine"), Str(I, "Service")))); }},
             {"ServiceStart",
              {AMachine, AService},
              "Boolean",
              [](TProgramInfo& I) { Result(I, Variant(ServiceStart(Str(I, "Machine"), Str(I, "Service")))); }},
             {"ServiceStop",
              {AMachine, AService},
              "Boolean",
              [](TProgramInfo& I) { Result(I, Variant(ServiceStop(Str(I, "Machine"), Str(I, "Service")))); }},
         });
}

}  // namespace vindral::qhlib
