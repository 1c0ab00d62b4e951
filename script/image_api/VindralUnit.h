#pragma once
// The unit "Vindral": the program's own script unit with the image class
// TVinImage, the records TPoint, TRect and TIOParams, the eight alignment
// and drawing constants, the variable Vin_BatchRun and the 54 program
// functions. The functions act on the main window and so are the program's:
// it hands the unit a table of handlers by function name. A declared
// function without a handler raises a German script error when called.
//
// TIOParams: DpiX and DpiY are copied into the parameters before the EXIF
// resolution, which then wins; a script that wants another resolution sets
// EXIF_XResolution and EXIF_YResolution as well (files and readers take the
// EXIF value).

#include <functional>
#include <string>
#include <vector>

#include "script/engine/vsHost.h"
#include "script/image_api/VindralFunctionTable.h"

namespace vindral {

class TVinWindowHost;

// The declared functions in declaration order: name, parameters, result.
struct TVindralFunctionDecl {
  const char* Name;
  std::vector<TvsParam> Params;
  const char* ResultType;
};
const std::vector<TVindralFunctionDecl>& VindralFunctionDecls();
// The name of the program's handler for a function:
// "vsUnitFunctions" + name + "Eval" ("Vin_ParamCount" for "ParamCount").
std::string VindralHandlerName(const std::string& FunctionName);

class TVindralUnit {
 public:
  TVindralUnit();
  TvsScriptComponent* Script() const { return FUnit.Script(); }
  void SetScript(TvsScriptComponent* AScript) { FUnit.SetScript(AScript); }
  TvsUnit& Unit() { return FUnit; }

  // Handlers by function name (or by handler name); looked up at each call,
  // so a table handed over later serves scripts compiled before.
  void SetFunctionTable(TVindralFunctionTable ATable) { FFunctions = std::move(ATable); }
  const TVindralFunctionTable& FunctionTable() const { return FFunctions; }
  // The document windows GetFromWindow and PutToWindow reach (may be null).
  void SetWindowHost(TVinWindowHost* AHost) { FWindows = AHost; }
  TVinWindowHost* WindowHost() const { return FWindows; }
  // The main window's batch-run flag behind Vin_BatchRun.
  std::function<bool()> OnReadBatchRun;
  std::function<void(bool)> OnWriteBatchRun;

 private:
  void DeclareConstants();
  void DeclareRecords();
  void DeclareFunctions();
  void DeclareVariables();
  TvsUnit FUnit{"Vindral"};
  TVindralFunctionTable FFunctions;
  TVinWindowHost* FWindows = nullptr;
};

// Declares the class TVinImage in AUnit; its window methods reach Windows.
void DeclareVinImageClass(TvsUnit& AUnit, std::function<TVinWindowHost*()> Windows);

}  // namespace vindral
