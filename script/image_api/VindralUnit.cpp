/*
 * Builds the script unit once, in the constructor, and connects it to the running program through
 * closures. Constants, records, the image class, the functions and one variable are declared in
 * turn, while the handler table, the window host and the batch-run callbacks are still empty. The
 * closures hold the unit object's address and read those members when a script uses them, so the
 * program can supply them at any time before that. For the same reason the object must neither
 * move nor be destroyed while a script can still call into it.
 */
#include "script/image_api/VindralUnit.h"

#include "script/engine/vsCompUnitsTypes.h"
#include "script/engine/vsHostErrors.h"
#include "script/image_api/IOParamsRecord.h"

namespace vindral {

namespace {

// In the table below, plain braces make a value parameter and Var makes one through which the
// handler returns a value to the script's variable.
TvsParam Var(const char* AName, const char* AType) {
  return TvsParam::Var(AName, AType);
}

}  // namespace

// The table is filled on the first call and then shared, so the returned reference stays valid.
// The parameters defined ahead of it are copied into the entries.
const std::vector<TVindralFunctionDecl>& VindralFunctionDecls() {
  const TvsParam Window{"Window", "Integer"};
  const TvsParam FileName{"FileName", "String"}, InitialDir{"InitialDir", "String"}, Title{"Title", "String"};
  static const std::vector<TVindralFunctionDecl> D = {
      {"ParamCount", {}, "Integer"},
      {"ParamStr", {{"Num", "Integer"}}, "String"},
      {"Vin_DecodeRGB", {{"RGB", "Integer"}, Var("R", "Integer"), Var("G", "Integer"), Var("B", "Integer")}, ""},
      {"Vin_EncodeRGB", {{"R", "Integer"}, {"G", "Integer"}, {"B", "Integer"}}, "Integer"},
      {"Vin_GetAvailableOpenFormats", {}, "TStringList"},
      {"Vin_GetAvailableSaveFormats", {}, "TStringList"},
      {"Vin_GetFileInfo",
       {FileName, Var("Width", "Integer"), Var("Height", "Integer"), Var("DPIX", "Integer"), Var("DPIY", "Integer")},
       "Boolean"},
      {"Vin_GetIOParams", {Window, Var("Params", "TIOParams")}, "Boolean"},
      {"Vin_GetOpenExtension", {{"Index", "Integer"}}, "String"},
      {"Vin_GetSaveExtension", {{"Index", "Integer"}}, "String"},
      {"Vin_HSL2RGB",
       {{"H", "Float"}, {"S", "Float"}, {"L", "Float"}, Var("R", "Integer"), Var("G", "Integer"), Var("B", "Integer")},
       ""},
      {"Vin_HSL2RGBVal", {{"H", "Float"}, {"S", "Float"}, {"L", "Float"}}, "Integer"},
      {"Vin_JpegLosslessTransform",
       {{"Source", "String"},
        {"Target", "String"},
        {"Transform", "Integer"},
        {"GrayScale", "Boolean"},
        {"Cut", "Boolean"},
        {"Rect", "TRect"},
        {"RetainDate", "Boolean"}},
       "Boolean"},
      {"Vin_MultiplyPixel",
       {Var("R", "Integer"),
        Var("G", "Integer"),
        Var("B", "Integer"),
        {"Rmul", "Float"},
        {"Gmul", "Float"},
        {"Bmul", "Float"}},
       ""},
      {"Vin_OpenDialog", {FileName, InitialDir, Title}, "String"},
      {"Vin_OpenDialogMulti", {FileName, InitialDir, Title}, "TStringList"},
      {"Vin_ProgressBar", {{"Position", "Integer"}}, ""},
      {"Vin_Quit", {}, ""},
      {"Vin_RGB2HSL",
       {{"R", "Integer"}, {"G", "Integer"}, {"B", "Integer"}, Var("H", "Float"), Var("S", "Float"), Var("L", "Float")},
       ""},
      {"Vin_RGBVal2HSL", {{"RGB", "Integer"}, Var("H", "Float"), Var("S", "Float"), Var("L", "Float")}, ""},
      {"Vin_SaveDialog", {FileName, InitialDir, Title}, "String"},
      {"Vin_SetIOParams", {Window, {"Params", "TIOParams"}}, "Boolean"},
      {"Vin_StatusInfo", {{"Info", "String"}}, ""},
      {"Vin_WindowActive", {}, "Integer"},
      {"Vin_WindowBrowser", {}, "Integer"},
      {"Vin_WindowBrowserCount", {}, "Integer"},
      {"Vin_WindowBrowserCountChecked", {}, "Integer"},
      {"Vin_WindowBrowserCountSelected", {}, "Integer"},
      {"Vin_WindowBrowserFirst", {}, "String"},
      {"Vin_WindowBrowserFirstChecked", {}, "String"},
      {"Vin_WindowBrowserFirstSelected", {}, "String"},
      {"Vin_WindowBrowserNext", {}, "String"},
      {"Vin_WindowBrowserNextChecked", {}, "String"},
      {"Vin_WindowBrowserNextSelected", {}, "String"},
      {"Vin_WindowBrowserRefresh", {}, ""},
      {"Vin_WindowClose", {Window}, ""},
      {"Vin_WindowCount", {}, "Integer"},
      {"Vin_WindowCreate", {{"Width", "Integer"}, {"Height", "Integer"}, {"PixelFormat", "Integer"}}, "Integer"},
      {"Vin_WindowFile", {Window}, "String"},
      {"Vin_WindowFirst", {}, "Integer"},
      {"Vin_WindowGetHeight", {Window}, "Integer"},
      {"Vin_WindowGetSelection",
       {Window, Var("X1", "Integer"), Var("Y1", "Integer"), Var("X2", "Integer"), Var("Y2", "Integer")},
       "Boolean"},
      {"Vin_WindowGetWidth", {Window}, "Integer"},
      {"Vin_WindowIsBrowser", {Window}, "Boolean"},
      {"Vin_WindowIsSelected", {Window}, "Boolean"},
      {"Vin_WindowLoad", {FileName}, "Integer"},
      {"Vin_WindowNext", {}, "Integer"},
      {"Vin_WindowRefresh", {Window}, ""},
      {"Vin_WindowSave", {Window}, "Boolean"},
      {"Vin_WindowSaveAs", {Window, FileName}, "Boolean"},
      {"Vin_WindowSaveDate", {Window}, "Boolean"},
      {"Vin_WindowSelect",
       {Window, {"X1", "Integer"}, {"Y1", "Integer"}, {"X2", "Integer"}, {"Y2", "Integer"}, {"Add", "Boolean"}},
       ""},
      {"Vin_WindowSetHeight", {Window, {"Height", "Integer"}}, ""},
      {"Vin_WindowSetWidth", {Window, {"Width", "Integer"}}, ""},
  };
  return D;
}

// Both bare names gain the prefix the other functions already carry: ParamStr gives
// vsUnitFunctionsVin_ParamStrEval and Vin_Quit gives vsUnitFunctionsVin_QuitEval. A new function
// without the Vin_ prefix has to be added to the test to follow this pattern.
std::string VindralHandlerName(const std::string& FunctionName) {
  const bool Bare = FunctionName == "ParamCount" || FunctionName == "ParamStr";
  return "vsUnitFunctions" + std::string(Bare ? "Vin_" : "") + FunctionName + "Eval";
}

TVindralUnit::TVindralUnit() {
  FUnit.SetDependencies({"Internal", "Classes", "QHLists"});
  FUnit.Name = "vsUnitVindral";
  // Makes the class name known ahead of its definition; CloneImage and Merge take a TVinImage as
  // parameter themselves.
  FUnit.AddForward("TVinImage");
  DeclareConstants();
  // The records come before the class and the functions because signatures in both name TIOParams,
  // and Vin_JpegLosslessTransform also takes a TRect.
  DeclareRecords();
  // FWindows is still null at this point. The lambda reads the member at each call, so a later
  // SetWindowHost takes effect without declaring the class again.
  DeclareVinImageClass(FUnit, [this] { return FWindows; });
  DeclareFunctions();
  DeclareVariables();
}

void TVindralUnit::DeclareConstants() {
  // Horizontal and vertical alignment share the numbers 0 and 2, which causes no clash because
  // TextOut takes them as separate arguments.
  const struct {
    const char* Name;
    int32_t Value;
  } kConstants[] = {{"Vin_AlignLeft", 0},   {"Vin_AlignCenter", 1},       {"Vin_AlignRight", 2},
                    {"Vin_AlignTop", 0},    {"Vin_AlignBottom", 2},       {"Vin_Opaque", 0},
                    {"Vin_Transparent", 1}, {"Vin_InverseTransparent", 2}};
  for (const auto& C : kConstants) FUnit.AddConstant(C.Name, "Integer", Variant(C.Value));
}

void TVindralUnit::DeclareRecords() {
  // Each returned reference is finished with before the next AddRecord, so the code doesn't depend
  // on references surviving a further addition.
  TvsRecord& IOParams = FUnit.AddRecord("TIOParams");
  DeclareIOParamsRecord(IOParams);
  TvsRecord& Point = FUnit.AddRecord("TPoint");
  Point.AddMember("X", "Integer");
  Point.AddMember("Y", "Integer");
  TvsRecord& Rect = FUnit.AddRecord("TRect");
  for (const char* M : {"Left", "Top", "Right", "Bottom"}) Rect.AddMember(M, "Integer");
}

void TVindralUnit::DeclareFunctions() {
  for (const TVindralFunctionDecl& D : VindralFunctionDecls()) {
    // The closure needs its own copy of the name, both for the lookups and for the error text.
    const std::string AName = D.Name;
    FUnit.AddFunction(AName, D.Params, D.ResultType, [this, AName](TProgramInfo& I) {
      // The plain name is tried first, then the handler name. The second lookup runs only if the
      // first finds no entry: an empty handler stored under Vin_Quit leads to the error even if
      // vsUnitFunctionsVin_QuitEval has a usable one.
      auto It = FFunctions.find(AName);
      if (It == FFunctions.end()) It = FFunctions.find(VindralHandlerName(AName));
      // The check happens at the call and not at compile time, so a script may mention an
      // unavailable function in a branch it never runs.
      if (It == FFunctions.end() || !It->second)
        throw EHostError("Die Scriptfunktion " + AName + " ist in diesem Programm nicht verfügbar.");
      It->second(I);
    });
  }
}

void TVindralUnit::DeclareVariables() {
  // The unit keeps no value of its own. Without a read callback the variable yields False, and
  // without a write callback an assignment is dropped, so with neither set, a True written by the
  // script reads back as False.
  FUnit.AddVariable(
      "Vin_BatchRun", "Boolean",
      [this](Variant& AValue) { AValue = Variant(OnReadBatchRun ? OnReadBatchRun() : false); },
      [this](const Variant& AValue) {
        if (OnWriteBatchRun) OnWriteBatchRun(AValue.AsBoolean());
      });
}

}  // namespace vindral
