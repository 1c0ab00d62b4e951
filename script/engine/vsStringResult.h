#pragma once
// Text output and input of a run: results that hand every write and read
// request to the host's events, and the unit "Strings" (WriteStr, WriteLn,
// WriteAll, ReadChar, ReadLn, ReadAll); on a result of another type the
// writes still change its text and reads yield "".

#include <functional>
#include <memory>
#include <string>

#include "script/engine/vsComp.h"
#include "script/engine/vsResult.h"

namespace vindral {

class TvsStringResult;

// Texts are UTF-8.
using TStringResultEvent = std::function<void(TvsStringResult* AResult, const std::string& AStr)>;
using TStringResultReadEvent = std::function<void(TvsStringResult* AResult, std::string& AStr)>;

class TvsStringResultType : public TvsResultType {
 public:
  std::unique_ptr<TvsResult> CreateProgResult() override;
  TStringResultEvent OnAddString;
  TStringResultEvent OnSetString;
  TStringResultReadEvent OnReadLn;
  TStringResultReadEvent OnReadChar;
};

class TvsStringResult : public TvsResult {
 public:
  explicit TvsStringResult(TvsStringResultType* AResultType) : TvsResult(AResultType), FType(AResultType) {}
  // Print and PrintLn: the text grows, no event.
  void AddString(const std::string& AText) override { Str += AText; }
  // The Strings unit's writes: the text changes, then the event runs.
  void WriteString(const std::string& AText);
  void SetString(const std::string& AText) override;
  std::string ReadLn();
  std::string ReadChar();
  std::string GetText() const override { return Str; }
  std::string Str;

 private:
  TvsStringResultType* FType;
};

class TvsStringsUnit : public TvsUnitComponent {
 public:
  TvsStringsUnit() { UnitName = "Strings"; }

 private:
  void AddUnitSymbols(TSymbolTable* ATable) override;
};

}  // namespace vindral
