// Unit QHShell: shell links, the shell's file operation, and the parts of
// the Windows desktop and task bar. Linux desktops have no such windows for
// a program to find: the element functions do nothing and answer False, 0
// or "", as they do on Windows when the shell window is missing.

#include "foundation/system/QHShell.h"
#include "script/libraries/qhlib/ShellFileOperation.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral::qhlib {

namespace {

// Shared callback for the procedures that have no effect. It does not read the arguments, so
// whatever value a setter receives is dropped.
void Nothing(TProgramInfo&) {}
// Shared callback for the Boolean getters. It sets a result explicitly, so the script receives a
// real False and not an unset value.
void False(TProgramInfo& I) {
  Result(I, Variant(false));
}
// Counterpart of False for functions declared Integer. The cast picks the 32-bit Variant form that
// the other Integer results here use as well.
void Zero(TProgramInfo& I) {
  Result(I, Variant(int32_t(0)));
}
// Counterpart for functions declared String. The callback has to suit the declared result type, so
// a new String getter belongs with this one and not with Zero.
void Empty(TProgramInfo& I) {
  ResultStr(I, "");
}

}  // namespace

// Registers the element functions with the shared callbacks above, then two functions that do real
// work: CreateShellLink and ShFileOperation. Scripts that name an element function still find it
// declared and can call it.
void DeclareShell(TvsUnit& U) {
  const TvsParam BoolValue{"Value", "Boolean"};
  // Four functions are registered for each of the seven names, 28 in all. "TaskBar", for instance,
  // yields ShellTaskBarGetEnabled, ShellTaskBarGetVisible, ShellTaskBarSetEnabled and
  // ShellTaskBarSetVisible. An element added here gets all four at once.
  for (const char* AElement :
       {"AppSwitchBar", "Desktop", "QuickLaunch", "StartButton", "TaskBar", "TrayClock", "TrayNotify"}) {
    const std::string A = std::string("Shell") + AElement;
    U.AddFunction(A + "GetEnabled", {}, "Boolean", False);
    U.AddFunction(A + "GetVisible", {}, "Boolean", False);
    // The parameter is declared although Nothing ignores it, because the script's call passes a
    // value and must match the declaration.
    U.AddFunction(A + "SetEnabled", {BoolValue}, "", Nothing);
    U.AddFunction(A + "SetVisible", {BoolValue}, "", Nothing);
  }
  const TvsParam IntValue{"Value", "Integer"}, StrValue{"Value", "String"};
  AddFunctions(U, {
                      {"ShellDesktopGetIconVisible", {}, "Boolean", False},
                      {"ShellDesktopSetIconVisible", {BoolValue}, "", Nothing},
                      {"ShellDesktopGetIconText", {}, "Integer", Zero},
                      {"ShellDesktopSetIconText", {IntValue}, "", Nothing},
                      {"ShellDesktopGetIconTextBG", {}, "Integer", Zero},
                      {"ShellDesktopSetIconTextBG", {IntValue}, "", Nothing},
                      {"ShellDesktopSetTransparentIconBG", {}, "", Nothing},
                      {"ShellDesktopRefresh", {}, "", Nothing},
                      {"ShellStartButtonOpenStartMenu", {}, "", Nothing},
                      {"ShellStartButtonCloseStartMenu", {}, "", Nothing},
                      {"ShellTaskBarGetAlwaysOnTop", {}, "Boolean", False},
                      {"ShellTaskBarGetAutoHide", {}, "Boolean", False},
                      {"ShellTrayClockGetText", {}, "String", Empty},
                      {"ShellTrayClockSetText", {StrValue}, "", Nothing},
                      {"CreateShellLink",
                       {{"LinkFile", "String"},
                        {"TargetFile", "String"},
                        {"Arguments", "String"},
                        {"WorkDir", "String"},
                        {"Description", "String"},
                        {"ShowCmd", "Integer"},
                        {"HotKey", "Integer"},
                        {"HotKeyModifier", "Integer"},
                        {"IconLocation", "String"},
                        {"IconIndex", "Integer"}},
                       "Boolean",
                       [](TProgramInfo& I) {
                         // False is set first, so it is already in place if reading an argument or
                         // making the link throws before the second assignment.
                         Result(I, Variant(false));
                         Result(I, Variant(CreateShellLink(
                                       Str(I, "LinkFile"), Str(I, "TargetFile"), Str(I, "Arguments"), Str(I, "WorkDir"),
                                       Str(I, "Description"), Int(I, "ShowCmd"), Int(I, "HotKey"),
                                       Int(I, "HotKeyModifier"), Str(I, "IconLocation"), Int(I, "IconIndex"))));
                       }},
                      {"ShFileOperation",
                       {{"Operation", "Integer"},
                        {"Source", "TStringList"},
                        {"Target", "String"},
                        {"Title", "String"},
                        {"Options", "Integer"},
                        TvsParam::Var("Aborted", "Boolean")},
                       "Boolean",
                       [](TProgramInfo& I) {
                         // Stands as the answer for the early returns below, which leave without
                         // starting an operation.
                         Result(I, Variant(false));
                         const TStringListData* L = StringListArg(I, "Source");
                         // A nil or empty list means there is nothing to do. Aborted is not
                         // written on this path, so the script's variable keeps its earlier value.
                         if (!L || L->Items.empty()) return;
                         // The lines, each followed by ";", split at every ";": a ";" inside a
                         // line separates names as well.
                         std::vector<std::string> ANames;
                         // Traced with "a.txt;;b.txt": the first ";" at 5 gives "a.txt" and P
                         // becomes 6; the next is found at 6, where At equals P, so the empty name
                         // is skipped; P becomes 7 and the rest, "b.txt", is added after the loop.
                         for (const std::string& ALine : LinesOf(*L)) {
                           size_t P = 0;
                           for (size_t At; (At = ALine.find(';', P)) != std::string::npos; P = At + 1)
                             if (At > P) ANames.push_back(ALine.substr(P, At - P));
                           // Takes the name after the last ";", or the whole line if it has none.
                           // A line ending in ";" leaves P at the line's size and adds nothing.
                           if (P < ALine.size()) ANames.push_back(ALine.substr(P));
                         }
                         // A list with lines can still hold no names, for example when its lines
                         // are empty or just ";".
                         if (ANames.empty()) return;
                         // The mask keeps the low 16 bits of Options: $10040 is passed as $0040,
                         // and -1 as $FFFF.
                         const TShFileOpResult R = ShFileOperation(Int(I, "Operation"), ANames, Str(I, "Target"),
                                                                   Str(I, "Title"), Int(I, "Options") & 0xFFFF);
                         // Aborted is reported apart from the result. The result looks at R.Code
                         // alone, so a script that needs to know about an abort must test both.
                         I.SetValue("Aborted", Variant(R.Aborted));
                         Result(I, Variant(R.Code == 0));
                       }},
                  });
}

}  // namespace vindral::qhlib
