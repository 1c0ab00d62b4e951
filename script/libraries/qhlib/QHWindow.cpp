// Unit QHWindow: finding windows of any program by class and title, waiting
// for them, and reading and changing their text, place, size and state, on
// the X display.

#include "foundation/system/WindowSearch.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral::qhlib {

namespace {

// Undoes ResultHandle: a script integer of -2 becomes 0xFFFFFFFE again, with no sign extended into
// a wider type. AName lets the functions with Parent and ChildAfter read those the same way.
HWND Handle(TProgramInfo& I, const char* AName = "Window") {
  return HWND(uint32_t(Int(I, AName)));
}

// A handle above 0x7FFFFFFF reaches the script as a negative number, so a script has to test for
// 0, which stands for no window, and not for a positive value.
void ResultHandle(TProgramInfo& I, HWND H) {
  Result(I, Variant(int32_t(H)));
}

// An exact name as a wildcard pattern that matches only itself.
std::string Literal(const std::string& S) {
  // The name a[1]* becomes a\[1]\*. A closing bracket needs no escape once its opening one has
  // lost its meaning, and a backslash is escaped so that it can't act on the next character.
  std::string Out;
  for (char C : S) {
    if (C == '*' || C == '?' || C == '+' || C == '[' || C == '\\') Out += '\\';
    Out += C;
  }
  return Out;
}

// The var parameters Class and Window: their patterns in, the real names
// out on success only.
template <class Search>
void SearchVar(TProgramInfo& I, Search ASearch) {
  // Local copies, because the search overwrites them with the real names; the script's own
  // variables stay untouched until H is known.
  std::string AClass = Str(I, "Class"), ATitle = Str(I, "Window");
  const HWND H = ASearch(AClass, ATitle);
  // After a failure the script still has its patterns and can repeat the call with them.
  if (H) {
    I.SetValue("Class", Variant(AClass));
    I.SetValue("Window", Variant(ATitle));
  }
  ResultHandle(I, H);
}

// Looks up the window whose handle is in the Window argument. Callers must check AFound before
// using a field, since a failed lookup has no window to describe.
TWindowInfo Info(TProgramInfo& I, bool& AFound) {
  TWindowInfo AInfo;
  AFound = GetWindowInfo(Handle(I), AInfo);
  return AInfo;
}

}  // namespace

// Registers the functions with U; the lambdas run when a script calls them. A parameter called
// Window is a handle in some functions and a title in others, and Handle and SearchVar look it up
// by that name, so renaming it in a list breaks the body.
void DeclareWindow(TvsUnit& U) {
  const TvsParam AWin{"Window", "Integer"}, AClassVar = TvsParam::Var("Class", "String"),
                                            AWindowVar = TvsParam::Var("Window", "String"),
                                            ATimeout{"Timeout", "Integer"}, AProc{"ProcID", "Integer"};
  AddFunctions(
      U,
      {
          {"FindWindow",
           {{"Class", "String"}, {"Window", "String"}},
           "Integer",
           [](TProgramInfo& I) {
             // Named variables, because the search takes its texts by reference and may replace
             // them. Unlike SearchWindow, this function doesn't pass the found names back.
             std::string AClass = Literal(Str(I, "Class")), ATitle = Literal(Str(I, "Window"));
             ResultHandle(I, SearchWindow(AClass, ATitle, 0));
           }},
          {"FindWindowEx",
           {{"Parent", "Integer"}, {"ChildAfter", "Integer"}, {"Class", "String"}, {"Window", "String"}},
           "Integer",
           [](TProgramInfo& I) {
             std::string AClass = Literal(Str(I, "Class")), ATitle = Literal(Str(I, "Window"));
             // The last 0 stands where the script's SearchWindowEx passes its Num.
             ResultHandle(I, SearchWindowEx(Handle(I, "Parent"), Handle(I, "ChildAfter"), AClass, ATitle, 0));
           }},
          {"SearchWindow",
           {AClassVar, AWindowVar, AProc},
           "Integer",
           [](TProgramInfo& I) {
             const int32_t P = Int(I, "ProcID");
             SearchVar(I, [P](std::string& C, std::string& W) { return SearchWindow(C, W, P); });
           }},
          {"SearchWindowEx",
           {{"Parent", "Integer"}, {"ChildAfter", "Integer"}, AClassVar, AWindowVar, {"Num", "Integer"}},
           "Integer",
           [](TProgramInfo& I) {
             const HWND AParent = Handle(I, "Parent"), AAfter = Handle(I, "ChildAfter");
             const int32_t N = Int(I, "Num");
             // Capturing by reference works because SearchVar runs the search before it returns.
             SearchVar(I, [&](std::string& C, std::string& W) { return SearchWindowEx(AParent, AAfter, C, W, N); });
           }},
          {"WaitForWindow",
           {AClassVar, AWindowVar, ATimeout, AProc},
           "Integer",
           [](TProgramInfo& I) {
             // A negative timeout wraps to a very large one: -1 becomes 4294967295.
             const uint32_t T = uint32_t(Int(I, "Timeout"));
             const int32_t P = Int(I, "ProcID");
             SearchVar(I, [&](std::string& C, std::string& W) { return WaitForWindow(C, W, T, P); });
           }},
          {"WaitForWindowEx",
           {{"Parent", "Integer"}, AClassVar, AWindowVar, ATimeout, {"Num", "Integer"}},
           "Integer",
           [](TProgramInfo& I) {
             const HWND AParent = Handle(I, "Parent");
             const uint32_t T = uint32_t(Int(I, "Timeout"));
             const int32_t N = Int(I, "Num");
             SearchVar(I, [&](std::string& C, std::string& W) { return WaitForWindowEx(AParent, C, W, T, N); });
           }},
          {"WaitForWindowClose",
           {AWin, ATimeout},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(WaitForWindowClose(Handle(I), uint32_t(Int(I, "Timeout"))))); }},
          {"WaitForWindowCloseEx",
           {{"Class", "String"}, {"Window", "String"}, ATimeout, AProc},
           "Boolean",
           [](TProgramInfo& I) {
             // The texts are passed without Literal, unlike those of FindWindow, so characters
             // such as * arrive unescaped.
             Result(I, Variant(WaitForWindowCloseEx(Str(I, "Class"), Str(I, "Window"), uint32_t(Int(I, "Timeout")),
                                                    Int(I, "ProcID"))));
           }},
          {"WaitForWindowEnabled",
           {AWin, ATimeout},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(WaitForWindowEnabled(Handle(I), uint32_t(Int(I, "Timeout"))))); }},
          {"WaitForWindowEnabledEx",
           {{"Class", "String"}, {"Window", "String"}, ATimeout, AProc},
           "Boolean",
           [](TProgramInfo& I) {
             Result(I, Variant(WaitForWindowEnabledEx(Str(I, "Class"), Str(I, "Window"), uint32_t(Int(I, "Timeout")),
                                                      Int(I, "ProcID"))));
           }},
          {"GetClassName",
           {AWin},
           "String",
           [](TProgramInfo& I) {
             bool F = false;
             const TWindowInfo W = Info(I, F);
             // A window that isn't found gives an empty text. substr cuts to 1022 bytes and leaves
             // shorter names whole.
             ResultStr(I, F ? W.ClassName.substr(0, 1022) : std::string());
           }},
          {"GetWindowText",
           {AWin},
           "String",
           [](TProgramInfo& I) {
             bool F = false;
             const TWindowInfo W = Info(I, F);
             ResultStr(I, F ? W.Title.substr(0, 1023) : std::string());
           }},
          {"SetWindowText",
           {AWin, {"Text", "String"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(SetWindowTitle(Handle(I), Str(I, "Text")))); }},
          {"GetWindowPos",
           {AWin, TvsParam::Var("Left", "Integer"), TvsParam::Var("Top", "Integer"), TvsParam::Var("Width", "Integer"),
            TvsParam::Var("Height", "Integer")},
           "Boolean",
           [](TProgramInfo& I) {
             int32_t L = 0, T = 0, W = 0, H = 0;
             // If the position fails, the size isn't asked for. The four variables change together
             // or not at all.
             const bool AOk = WindowPos(Handle(I), L, T) && WindowSize(Handle(I), W, H);
             if (AOk) {
               I.SetValue("Left", Variant(L));
               I.SetValue("Top", Variant(T));
               I.SetValue("Width", Variant(W));
               I.SetValue("Height", Variant(H));
             }
             Result(I, Variant(AOk));
           }},
          {"WindowPos",
           {AWin, TvsParam::Var("X", "Integer"), TvsParam::Var("Y", "Integer")},
           "Boolean",
           [](TProgramInfo& I) {
             int32_t X = 0, Y = 0;
             const bool AOk = WindowPos(Handle(I), X, Y);
             // On failure X and Y keep what the script had in them, so the result must be tested
             // before they are used.
             if (AOk) {
               I.SetValue("X", Variant(X));
               I.SetValue("Y", Variant(Y));
             }
             Result(I, Variant(AOk));
           }},
          {"WindowSize",
           {AWin, TvsParam::Var("X", "Integer"), TvsParam::Var("Y", "Integer")},
           "Boolean",
           [](TProgramInfo& I) {
             int32_t X = 0, Y = 0;
             // X and Y carry width and height here, under the names WindowPos uses for left and
             // top.
             const bool AOk = WindowSize(Handle(I), X, Y);
             if (AOk) {
               I.SetValue("X", Variant(X));
               I.SetValue("Y", Variant(Y));
             }
             Result(I, Variant(AOk));
           }},
          {"WindowMove",
           {AWin, {"X", "Integer"}, {"Y", "Integer"}, {"Abs", "Boolean"}},
           "",
           [](TProgramInfo& I) { WindowMove(Handle(I), Int(I, "X"), Int(I, "Y"), Bool(I, "Abs")); }},
          {"WindowResize",
           {AWin, {"X", "Integer"}, {"Y", "Integer"}, {"Abs", "Boolean"}},
           "",
           [](TProgramInfo& I) { WindowResize(Handle(I), Int(I, "X"), Int(I, "Y"), Bool(I, "Abs")); }},
          {"ShowWindow",
           {AWin, {"CmdShow", "Integer"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(ShowWindowCmd(Handle(I), Int(I, "CmdShow")))); }},
          {"FlashWindow",
           {AWin, {"Invert", "Boolean"}},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(FlashWindowCaption(Handle(I), Bool(I, "Invert")))); }},
          {"IsWindow", {AWin}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(IsWindowHandle(Handle(I)))); }},
          {"IsWindowVisible",
           {AWin},
           "Boolean",
           [](TProgramInfo& I) {
             bool F = false;
             // The order matters: Info sets F, so it must stand to the left of &&. With F first,
             // its initial false would end the test and the window would not be looked up. A
             // window that isn't found gives False whatever the field holds.
             Result(I, Variant(Info(I, F).Visible && F));
           }},
          // X windows take input while they exist.
          {"IsWindowEnabled",
           {AWin},
           "Boolean",
           [](TProgramInfo& I) { Result(I, Variant(IsWindowHandle(Handle(I)))); }},
          {"IsIconic",
           {AWin},
           "Boolean",
           [](TProgramInfo& I) {
             bool F = false;
             // As in IsWindowVisible, F is read after the call that fills it.
             Result(I, Variant(Info(I, F).Iconic && F));
           }},
          {"IsZoomed",
           {AWin},
           "Boolean",
           [](TProgramInfo& I) {
             bool F = false;
             // F again comes second, so a missing window isn't reported as zoomed through a
             // leftover field value.
             Result(I, Variant(Info(I, F).Zoomed && F));
           }},
      });
}

}  // namespace vindral::qhlib
