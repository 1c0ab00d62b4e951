#include "ImageScriptTestUnit.h"

#include "app/shell/Main.h"
#include "script/engine/vsExprsProgramInfo.h"
#include "script/engine/vsHost.h"
#include "script/image_api/IOParamsRecord.h"

namespace vindral::testing {

namespace {

struct TDecl {
  const char* Name;
  std::vector<TvsParam> Params;
  const char* ResultType;
};

TvsParam Var(const char* Name, const char* Type) {
  return TvsParam::Var(Name, Type);
}

std::vector<TDecl> Declarations() {
  const std::vector<TvsParam> Dialog = {{"FileName", "String"}, {"InitialDir", "String"}, {"Title", "String"}};
  const std::vector<TvsParam> Window = {{"Window", "Integer"}};
  return {
      {"ParamCount", {}, "Integer"},
      {"ParamStr", {{"Num", "Integer"}}, "String"},
      {"Vin_DecodeRGB", {{"RGB", "Integer"}, Var("R", "Integer"), Var("G", "Integer"), Var("B", "Integer")}, ""},
      {"Vin_EncodeRGB", {{"R", "Integer"}, {"G", "Integer"}, {"B", "Integer"}}, "Integer"},
      {"Vin_GetAvailableOpenFormats", {}, "TStringList"},
      {"Vin_GetAvailableSaveFormats", {}, "TStringList"},
      {"Vin_GetFileInfo",
       {{"FileName", "String"},
        Var("Width", "Integer"),
        Var("Height", "Integer"),
        Var("DPIX", "Integer"),
        Var("DPIY", "Integer")},
       "Boolean"},
      {"Vin_GetIOParams", {{"Window", "Integer"}, Var("Params", "TIOParams")}, "Boolean"},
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
      {"Vin_OpenDialog", Dialog, "String"},
      {"Vin_OpenDialogMulti", Dialog, "TStringList"},
      {"Vin_ProgressBar", {{"Position", "Integer"}}, ""},
      {"Vin_Quit", {}, ""},
      {"Vin_RGB2HSL",
       {{"R", "Integer"}, {"G", "Integer"}, {"B", "Integer"}, Var("H", "Float"), Var("S", "Float"), Var("L", "Float")},
       ""},
      {"Vin_RGBVal2HSL", {{"RGB", "Integer"}, Var("H", "Float"), Var("S", "Float"), Var("L", "Float")}, ""},
      {"Vin_SaveDialog", Dialog, "String"},
      {"Vin_SetIOParams", {{"Window", "Integer"}, {"Params", "TIOParams"}}, "Boolean"},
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
      {"Vin_WindowClose", Window, ""},
      {"Vin_WindowCount", {}, "Integer"},
      {"Vin_WindowCreate", {{"Width", "Integer"}, {"Height", "Integer"}, {"PixelFormat", "Integer"}}, "Integer"},
      {"Vin_WindowFile", Window, "String"},
      {"Vin_WindowFirst", {}, "Integer"},
      {"Vin_WindowGetHeight", Window, "Integer"},
      {"Vin_WindowGetSelection",
       {{"Window", "Integer"}, Var("X1", "Integer"), Var("Y1", "Integer"), Var("X2", "Integer"), Var("Y2", "Integer")},
       "Boolean"},
      {"Vin_WindowGetWidth", Window, "Integer"},
      {"Vin_WindowIsBrowser", Window, "Boolean"},
      {"Vin_WindowIsSelected", Window, "Boolean"},
      {"Vin_WindowLoad", {{"FileName", "String"}}, "Integer"},
      {"Vin_WindowNext", {}, "Integer"},
      {"Vin_WindowRefresh", Window, ""},
      {"Vin_WindowSave", Window, "Boolean"},
      {"Vin_WindowSaveAs", {{"Window", "Integer"}, {"FileName", "String"}}, "Boolean"},
      {"Vin_WindowSaveDate", Window, "Boolean"},
      {"Vin_WindowSelect",
       {{"Window", "Integer"},
        {"X1", "Integer"},
        {"Y1", "Integer"},
        {"X2", "Integer"},
        {"Y2", "Integer"},
        {"Add", "Boolean"}},
       ""},
      {"Vin_WindowSetHeight", {{"Window", "Integer"}, {"Height", "Integer"}}, ""},
      {"Vin_WindowSetWidth", {{"Window", "Integer"}, {"Width", "Integer"}}, ""},
  };
}

}  // namespace

TImageScriptTestUnit::TImageScriptTestUnit(std::vector<std::string>* Notes) : TvsUnit("VinTest") {
  SetDependencies({"Internal", "Classes"});
  AddRecord("TPoint").AddMember("X", "Integer").AddMember("Y", "Integer");
  AddRecord("TRect")
      .AddMember("Left", "Integer")
      .AddMember("Top", "Integer")
      .AddMember("Right", "Integer")
      .AddMember("Bottom", "Integer");
  DeclareIOParamsRecord(AddRecord("TIOParams"));
  AddFunction("Note", {{"S", "String"}}, "", [Notes](TProgramInfo& I) { Notes->push_back(I.GetValueAsString("S")); });
  for (const TDecl& D : Declarations()) {
    FDeclared.push_back(D.Name);
    const std::string Name = D.Name;
    AddFunction(D.Name, D.Params, D.ResultType,
                [Name](TProgramInfo& I) { TVindral_Main::Instance()->ImageScriptFunctions().at(Name)(I); });
  }
  AddVariable(
      "Vin_BatchRun", "Boolean",
      [](Variant& V) { V = Variant(TVindral_Main::Instance()->ImageScriptHost().BatchRun()); },
      [](const Variant& V) { TVindral_Main::Instance()->ImageScriptHost().SetBatchRun(V.AsBoolean()); });
}

}  // namespace vindral::testing
