#pragma once
// The engine's side of the host handle: what the interpreter sets and reads
// on a TProgramInfo and its values, which hosts never see.

#include "script/engine/vsExprs.h"
#include "script/engine/vsExprsProgramInfo.h"

namespace vindral {

struct TProgramInfoAccess {
  static TProgramInfo Make(TSymbolTable* ATable, TProgram* ACaller) { return TProgramInfo(ATable, ACaller); }
  static std::unique_ptr<TProgramInfo> New(TSymbolTable* ATable, TProgram* ACaller) {
    return std::unique_ptr<TProgramInfo>(new TProgramInfo(ATable, ACaller));
  }
  static TProgram*& Caller(TProgramInfo& I) { return I.Caller; }
  static TSymbolTable*& Table(TProgramInfo& I) { return I.Table; }
  // Table->FindSymbol(AName), remembering the last names found.
  static TSymbol* FindName(TProgramInfo& I, const std::string& AName);
  static TScriptObj*& ScriptObj(TProgramInfo& I) { return I.ScriptObj; }
  static TFuncSymbol* FuncSym(const TProgramInfo& I) { return I.FuncSym; }
  static void SetFuncSym(TProgramInfo& I, TFuncSymbol* AFuncSym) {
    I.FuncSym = AFuncSym;
    I.Level = AFuncSym ? 1 : 0;
  }
  // The cells of a data symbol seen from the info (by-reference parameters
  // followed to their argument).
  static TCellRef LocateData(TProgramInfo& I, TDataSymbol* Sym);
  // The script object an object-typed parameter refers to (null for nil).
  static TScriptObj* GetValueAsObject(TProgramInfo& I, const std::string& AName);
  static TScriptObj* Obj(IInfo& AInfo) { return AInfo.Obj(); }
  static TSymbol* TypeSym(IInfo& AInfo) { return AInfo.TypeSym(); }
};

}  // namespace vindral
