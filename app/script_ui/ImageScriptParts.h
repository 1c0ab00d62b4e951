#pragma once
// What the files of the image script functions share: the table's state,
// the window identifiers and the string-list result.

#include <memory>
#include <string>
#include <vector>

#include "app/script_ui/ImageScriptHost.h"
#include "script/engine/vsHost.h"
#include "script/image_api/VindralFunctionTable.h"

class QWidget;

namespace vindral {

class TRasterIO;

struct TImageScriptState {
  explicit TImageScriptState(TImageScriptHost& AHost);
  ~TImageScriptState();
  TImageScriptHost& Host;
  // Vin_WindowFirst/Vin_WindowNext: a position in the child list, kept for
  // the program's life; the first Next continues from 0.
  int WindowCursor = 0;
  // The main window's own I/O component: Vin_GetFileInfo reads into it.
  std::unique_ptr<TRasterIO> IO;
};
using TImageScriptStatePtr = std::shared_ptr<TImageScriptState>;

// The identifier of a child window (never 0; stays while it is open).
int WindowId(QWidget* Child);
// The open child window of Id, or null.
QWidget* ChildOfId(TImageScriptState& S, int Id);
// The open document window of Id, or null (also for the browser).
QWidget* DocumentOfId(TImageScriptState& S, int Id);

// A new script TStringList holding Lines (UTF-8) as the result.
void ResultStringList(TProgramInfo& I, const std::vector<std::string>& Lines);

void AddProgramFunctions(TVindralFunctionTable& T, const TImageScriptStatePtr& S);
void AddFileFunctions(TVindralFunctionTable& T, const TImageScriptStatePtr& S);
void AddWindowFunctions(TVindralFunctionTable& T, const TImageScriptStatePtr& S);
void AddBrowserFunctions(TVindralFunctionTable& T, const TImageScriptStatePtr& S);

}  // namespace vindral
