/*
 * Connects the script's read and write functions with the result object of the running program.
 * Each call looks up the result through the caller of the function; writes are collected there and
 * passed on to the handlers of the result type, while ReadLn and ReadChar get their text from such
 * handlers. Results of another class still take writes and ReadAll, but line and character reads
 * from them give an empty string.
 */
#include "script/engine/vsStringResult.h"
#include "script/engine/vsProgramInfoAccess.h"

#include "script/engine/vsFunctions.h"

namespace vindral {

std::unique_ptr<TvsResult> TvsStringResultType::CreateProgResult() {
  return std::make_unique<TvsStringResult>(this);
}

// Str is extended before the handler runs, so a handler that looks at the result sees the whole
// text, while AText is just the new piece.
void TvsStringResult::WriteString(const std::string& AText) {
  Str += AText;
  if (FType && FType->OnAddString) FType->OnAddString(this, AText);
}

void TvsStringResult::SetString(const std::string& AText) {
  Str = AText;
  if (FType && FType->OnSetString) FType->OnSetString(this, AText);
}

// With no type or no handler the script reads an empty string, not an error.
std::string TvsStringResult::ReadLn() {
  std::string AText;
  if (FType && FType->OnReadLn) FType->OnReadLn(this, AText);
  return AText;
}

std::string TvsStringResult::ReadChar() {
  std::string AText;
  if (FType && FType->OnReadChar) FType->OnReadChar(this, AText);
  return AText;
}

namespace {

// Null when the function has no caller, so each user tests the pointer before using it.
TvsResult* ResultOf(TProgramInfo* AInfo) {
  return TProgramInfoAccess::Caller(*AInfo) ? TProgramInfoAccess::Caller(*AInfo)->GetResult() : nullptr;
}

class TWriteFunction : public TInternalFunction {
 public:
  explicit TWriteFunction(const char* AEnd = "") : FEnd(AEnd) {}
  void Execute() override {
    // The line end is joined on first, so a line arrives in one call and raises OnAddString once.
    const std::string AText = Info->GetValue("Str").ToString() + FEnd;
    TvsResult* AResult = ResultOf(Info.get());
    if (auto* AStrings = dynamic_cast<TvsStringResult*>(AResult))
      AStrings->WriteString(AText);
    else if (AResult)
      AResult->AddString(AText);
  }

 private:
  // Only the pointer is kept, so the text passed in must outlive the function object, as string
  // literals do.
  const char* FEnd;
};

class TWriteLnFunction : public TWriteFunction {
 public:
  TWriteLnFunction() : TWriteFunction("\r\n") {}
};

class TWriteAllFunction : public TInternalFunction {
 public:
  void Execute() override {
    // Replaces what was written so far, where the other write functions append.
    if (TvsResult* AResult = ResultOf(Info.get())) AResult->SetString(Info->GetValue("Str").ToString());
  }
};

class TReadCharFunction : public TInternalFunction {
 public:
  void Execute() override {
    auto* AStrings = dynamic_cast<TvsStringResult*>(ResultOf(Info.get()));
    Info->SetResult(Variant(AStrings ? AStrings->ReadChar() : std::string()));
  }
};

class TReadLnFunction : public TInternalFunction {
 public:
  void Execute() override {
    auto* AStrings = dynamic_cast<TvsStringResult*>(ResultOf(Info.get()));
    Info->SetResult(Variant(AStrings ? AStrings->ReadLn() : std::string()));
  }
};

class TReadAllFunction : public TInternalFunction {
 public:
  void Execute() override {
    TvsResult* AResult = ResultOf(Info.get());
    // Asks the result for its own text and not an input handler, so it works with any result
    // class.
    Info->SetResult(Variant(AResult ? AResult->GetText() : std::string()));
  }
};

}  // namespace

// The parameter name "Str" must match the name that the Execute methods look up.
void TvsStringsUnit::AddUnitSymbols(TSymbolTable* ATable) {
  TInternalFunction::Create<TWriteFunction>(ATable, "WriteStr", {"Str", "Variant"}, "");
  TInternalFunction::Create<TWriteLnFunction>(ATable, "WriteLn", {"Str", "Variant"}, "");
  TInternalFunction::Create<TWriteAllFunction>(ATable, "WriteAll", {"Str", "Variant"}, "");
  TInternalFunction::Create<TReadCharFunction>(ATable, "ReadChar", {}, "String");
  TInternalFunction::Create<TReadLnFunction>(ATable, "ReadLn", {}, "String");
  TInternalFunction::Create<TReadAllFunction>(ATable, "ReadAll", {}, "String");
}

}  // namespace vindral
