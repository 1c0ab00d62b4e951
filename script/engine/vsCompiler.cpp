#include "script/engine/vsCompiler.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsFunctions.h"
#include "script/engine/vsTokenizer.h"

namespace vindral {

// ---- filters ----

TvsFilter::~TvsFilter() {
  NotifyFree();
  if (subFilter_) subFilter_->RemoveFreeNotification(this);
}

void TvsFilter::SetSubFilter(TvsFilter* filter) {
  if (subFilter_) subFilter_->RemoveFreeNotification(this);
  subFilter_ = filter;
  if (subFilter_) subFilter_->FreeNotification(this, [this] { subFilter_ = nullptr; });
}

std::string TvsFilter::Process(const std::string& text, TMsgs* msgs) {
  return subFilter_ ? subFilter_->Process(text, msgs) : text;
}

std::vector<std::string> TvsFilter::GetDependencies() {
  std::vector<std::string> result = Dependencies;
  int guard = 0;
  for (TvsFilter* f = subFilter_; f && guard < 64; f = f->subFilter_, ++guard)
    result.insert(result.end(), f->Dependencies.begin(), f->Dependencies.end());
  return result;
}

// ---- configuration ----

TConfiguration::TConfiguration(void* owner)
    : Owner(owner), systemTable_(BuildSystemTable()), defaultResultType_(std::make_unique<TvsDefaultResultType>()) {
  resultType_ = defaultResultType_.get();
  Units.push_back({"Internal", &TInternalUnit::Instance()});
}

TConfiguration::~TConfiguration() {
  if (filter_) filter_->RemoveFreeNotification(this);
  if (resultType_ && resultType_ != defaultResultType_.get()) resultType_->RemoveFreeNotification(this);
}

void TConfiguration::Assign(const TConfiguration& source) {
  CompilerOptions = source.CompilerOptions;
  MaxDataSize = source.MaxDataSize;
  MemoryleakWarning = source.MemoryleakWarning;
  SetScriptPaths(source.scriptPaths_);
  Timeout = source.Timeout;
  MaxRecursionDepth = source.MaxRecursionDepth;
}

void TConfiguration::SetFilter(TvsFilter* filter) {
  if (filter_) filter_->RemoveFreeNotification(this);
  filter_ = filter;
  if (filter_) filter_->FreeNotification(this, [this] { filter_ = nullptr; });
}

void TConfiguration::SetResultType(TvsResultType* resultType) {
  if (resultType_ && resultType_ != defaultResultType_.get()) resultType_->RemoveFreeNotification(this);
  resultType_ = resultType ? resultType : defaultResultType_.get();
  if (resultType_ != defaultResultType_.get())
    resultType_->FreeNotification(this, [this] { resultType_ = defaultResultType_.get(); });
}

void TConfiguration::SetScriptPaths(const std::vector<std::string>& paths) {
  scriptPaths_.clear();
  for (std::string p : paths) {
    if (p.empty() || p.back() != '/') p += '/';
    scriptPaths_.push_back(p);
  }
}

// ---- the compiler frame ----

TvsCompiler::TvsCompiler() = default;
TvsCompiler::~TvsCompiler() = default;

std::unique_ptr<TProgram> TvsCompiler::CreateProgram(TSymbolTable* systemTable, TvsResultType* resultType,
                                                     int stackChunkSize, int maxDataSize) {
  return std::make_unique<TProgram>(systemTable, resultType, stackChunkSize, maxDataSize);
}

void TvsCompiler::Error(const std::string& text) { msgs_->AddSyntaxErrorAndStop(HotPos(), text); }
void TvsCompiler::ErrorAt(const TScriptPos& pos, const std::string& text) { msgs_->AddSyntaxErrorAndStop(pos, text); }
bool TvsCompiler::Peek(TTokenKind kind) { return tok_->Peek(kind); }
bool TvsCompiler::Accept(TTokenKind kind) { return tok_->Accept(kind); }
TScriptPos TvsCompiler::HotPos() const { return tok_ ? tok_->HotPos() : TScriptPos::Null(); }
TSymbol* TvsCompiler::FindSymbol(const std::string& name) { return prog_->Table->FindSymbol(name); }

void TvsCompiler::Expect(TTokenKind kind, const char* message) {
  if (!Accept(kind)) Error(message);
}

std::string TvsCompiler::ExpectName(const char* message) {
  if (!Peek(tkName)) Error(message);
  std::string name = tok_->Current()->Text;
  tok_->Discard();
  return name;
}

std::unique_ptr<TTokenizer> TvsCompiler::NewTokenizer(const std::string& text, const std::string& sourceName) {
  auto tokenizer = std::make_unique<TTokenizer>(text, sourceName, msgs_);
  tokenizer->SwitchHandler = [this](const std::string& name) { return AcceptSwitch(name); };
  return tokenizer;
}

std::vector<TConfiguration::TUnitEntry> TvsCompiler::SortUnits(const std::vector<TConfiguration::TUnitEntry>& units) {
  const size_t n = units.size();
  std::vector<std::vector<std::string>> deps(n);
  std::vector<int> count(n);
  for (size_t i = 0; i < n; ++i) {
    deps[i] = units[i].Unit->GetDependencies();
    for (const std::string& d : deps[i]) {
      bool found = false;
      for (const auto& u : units)
        if (SameText(u.Name, d)) found = true;
      if (!found)
        msgs_->AddSyntaxErrorAndStop(TScriptPos::Null(), Format("Unit \"%s\" referenced in unit \"%s\" not found",
                                                                d.c_str(), units[i].Name.c_str()));
    }
    count[i] = int(deps[i].size());
  }
  std::vector<TConfiguration::TUnitEntry> result;
  bool changed = true;
  while (changed) {
    changed = false;
    for (size_t i = 0; i < n; ++i) {
      if (count[i] != 0) continue;
      result.push_back(units[i]);
      for (size_t k = 0; k < n; ++k)
        for (const std::string& d : deps[k])
          if (SameText(d, units[i].Name)) --count[k];
      count[i] = -1;
      changed = true;
    }
  }
  if (result.size() < n) msgs_->AddSyntaxErrorAndStop(TScriptPos::Null(), "Circular referencing units detected!");
  return result;
}

std::unique_ptr<TProgram> TvsCompiler::Compile(const std::string& text, TConfiguration* config) {
  filter_ = config->Filter();
  options_ = config->CompilerOptions;
  includeHandler_ = config->OnInclude;
  scriptPaths_ = config->ScriptPaths();
  forwards_.clear();
  forwardClasses_.clear();
  nesting_ = 0;
  includeDepth_ = 0;

  std::unique_ptr<TProgram> program =
      CreateProgram(config->SystemTable(), config->ResultType(), config->StackChunkSize <= 0 ? 1 : config->StackChunkSize,
                    config->MaxDataSize == 0 ? 2147483647 : config->MaxDataSize);
  program->KeepAlive = config->SharedSystemTable();
  program->Timeout = config->Timeout;
  program->ShowMemoryLeaks = config->MemoryleakWarning;
  program->MaxRecursionDepth = config->MaxRecursionDepth > 0 ? config->MaxRecursionDepth : 10000;
  msgs_ = program->Msgs;
  prog_ = mainProg_ = program.get();
  tok_ = nullptr;
  std::unique_ptr<TTokenizer> tokenizer;
  try {
    if (filter_)
      for (const std::string& dep : filter_->GetDependencies()) {
        bool found = false;
        for (const auto& u : config->Units)
          if (SameText(u.Name, dep)) found = true;
        if (!found)
          msgs_->AddErrorText(Format("The filter \"%s\" depends on unit \"%s\" that is not available.",
                                     filter_->ClassName().c_str(), dep.c_str()));
      }

    const std::vector<TConfiguration::TUnitEntry> units = SortUnits(config->Units);
    {
      auto temp = std::make_unique<TSymbolTable>();
      std::vector<TSymbolTable*> made;
      try {
        for (const auto& u : units) {
          TSymbolTable* table = u.Unit->GetUnitTable(config->SystemTable(), temp.get());
          made.push_back(table);
          temp->AddSymbol(new TUnitSymbol(u.Name, false, table));
        }
      } catch (const EScriptError&) {
        for (TSymbolTable* t : made) delete t;
        throw;
      } catch (const std::exception& e) {
        for (TSymbolTable* t : made) delete t;
        msgs_->AddErrorTextAndStop(e.what());
      }
      for (int i = 0; i < temp->Count(); ++i) {
        auto* unit = static_cast<TUnitSymbol*>(temp->Symbols(i));
        program->RootTable->AddSymbol(new TUnitSymbol(unit->Name, true, unit->Table));
        program->RootTable->AddParent(unit->Table);
      }
    }

    std::string source = Utf8ToAnsi(text);
    if (filter_) source = filter_->Process(source, msgs_);
    tokenizer = NewTokenizer(source, kMainModule);
    tok_ = tokenizer.get();

    TBlockExpr* main = ParseStatementList();
    program->Expr = main;
    for (const TForwardRoutine& f : forwards_)
      if (f.Routine->IsForwarded)
        ErrorAt(f.Pos, Format("Unsatisfied forward declaration of \"%s\"", f.Routine->Name.c_str()));
    if (Optimizing()) program->Expr = main->Optimize();
    program->RootTable->Initialize();
    program->InitExpr->Initialize();
    program->Expr->Initialize();
    // Any message, warnings included, fails the compile: such a program
    // stays unprepared and refuses to run.
    if (msgs_->GetMsgCount() == 0) program->Prepare();
  } catch (const EScriptError&) {
  } catch (const std::exception& e) {
    msgs_->AddErrorText(e.what());
  }
  tok_ = nullptr;
  prog_ = mainProg_ = nullptr;
  msgs_ = nullptr;
  return program;
}

// ---- switches and includes ----

bool TvsCompiler::AcceptSwitch(const std::string& name) {
  if (name == "INCLUDE" || name == "I" || name == "FILTER" || name == "F") return true;
  msgs_->AddSyntaxError(tok_->HotPos(), Format("Compilerswitch \"%s\" unknown", name.c_str()));
  // Skip the rest of the switch by scanning directly: the token slots of the
  // tokenizer may be in use while it scans.
  const TScriptPos hot = tok_->HotPos();
  for (;;) {
    std::unique_ptr<TToken> t = tok_->ScanToken();
    if (!t) ErrorAt(hot, Format("Compilerswitch \"%s\" not closed", name.c_str()));
    if (t->Kind == tkCloseBrace) break;
  }
  return false;
}

std::string TvsCompiler::LocateIncludeFile(const std::string& fileName) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(fileName, ec)) return fileName;
  for (const std::string& dir : scriptPaths_) {
    const std::string candidate = dir + fileName;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  Error(Format("Couldn't find file \"%s\" on input paths", fileName.c_str()));
}

std::string TvsCompiler::LoadIncludeText(const std::string& fileName, std::string& path) {
  std::string text;
  path = fileName;
  if (includeHandler_) includeHandler_(fileName, text);
  if (!text.empty()) return Utf8ToAnsi(text);
  path = LocateIncludeFile(fileName);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EHostError("EFOpenError", Format("Datei %s kann nicht geöffnet werden", path.c_str()));
  std::ostringstream content;
  content << in.rdbuf();
  return Utf8ToAnsi(content.str());
}

TExpr* TvsCompiler::ParseSwitch() {
  const std::string name = tok_->Current()->Text;
  tok_->Discard();
  if (!Peek(tkString)) Error("Name of include file expected");
  const std::string fileName = AnsiToUtf8(tok_->Current()->Text);
  tok_->Discard();
  if (++includeDepth_ > 32) Error("Include files nested too deeply");
  struct DepthGuard {
    int& Depth;
    ~DepthGuard() { --Depth; }
  } depthGuard{includeDepth_};

  std::string text, path;
  try {
    text = LoadIncludeText(fileName, path);
  } catch (const EScriptError&) {
    throw;
  } catch (const std::exception& e) {
    Error(e.what());
  }
  const bool filtered = name == "FILTER" || name == "F";
  if (filtered) {
    if (!filter_) Error("There is no filter assigned to TvsScriptComponent.Config.Filter");
    text = filter_->Process(text, msgs_);
  }
  TBlockExpr* block = nullptr;
  {
    std::unique_ptr<TTokenizer> included = NewTokenizer(text, path);
    TTokenizer* saved = tok_;
    struct Restore {
      TTokenizer*& Tok;
      TTokenizer* Saved;
      ~Restore() { Tok = Saved; }
    } restore{tok_, saved};
    tok_ = included.get();
    try {
      block = ParseStatementList();
    } catch (const EScriptError&) {
      throw;
    } catch (const std::exception& e) {
      tok_ = saved;
      Error(e.what());
    }
  }
  // The statement list reads the switch as a statement closed by ";".
  for (;;) {
    if (!tok_->HasMore()) Error(Format("Compilerswitch \"%s\" not closed", name.c_str()));
    if (tok_->Current()->Kind == tkCloseBrace) break;
    tok_->Discard();
  }
  tok_->Current()->Kind = tkSemicolon;
  return block;
}

}  // namespace vindral
