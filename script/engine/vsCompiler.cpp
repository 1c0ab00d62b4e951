/*
 * Holds the frame of a compile: text filters, the configuration, and the part of TvsCompiler that
 * sets up a program, joins the units to it and handles switches and include files. Compile copies
 * the settings, sorts the units, builds their symbol tables, then runs the parser over the
 * filtered text. An include switch runs the same parser on another tokenizer, which takes the
 * place of FTok meanwhile. Errors are put in the program's message list and leave the parser by an
 * exception that Compile catches. FMsgs, FProg and FTok are valid only during Compile, so a
 * compiler object handles one script at a time.
 */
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
  // Tells the holders of this filter first, so that their callbacks clear their pointers. The
  // registration at the sub filter must go too, or freeing that one later would call a lambda
  // whose "this" is gone.
  NotifyFree();
  if (FSubFilter) FSubFilter->RemoveFreeNotification(this);
}

// Null removes the sub filter. The old registration is withdrawn before the pointer changes, so
// setting the same filter again leaves just one registration. The filter isn't owned; its callback
// clears the pointer when it is freed.
void TvsFilter::SetSubFilter(TvsFilter* AFilter) {
  if (FSubFilter) FSubFilter->RemoveFreeNotification(this);
  FSubFilter = AFilter;
  if (FSubFilter) FSubFilter->FreeNotification(this, [this] { FSubFilter = nullptr; });
}

// The base filter changes nothing itself: it passes the text down the chain, or returns it as it
// is at the end.
std::string TvsFilter::Process(const std::string& AText, TMsgs* AMsgs) {
  return FSubFilter ? FSubFilter->Process(AText, AMsgs) : AText;
}

// Puts this filter's units first and then those of each sub filter; duplicates stay in. It reads
// the lists of the sub filters directly, because their own GetDependencies would add the rest of
// the chain again.
std::vector<std::string> TvsFilter::GetDependencies() {
  std::vector<std::string> AResult = Dependencies;
  // Ends the walk after 64 sub filters, so a chain that leads back to itself can't loop forever.
  int Guard = 0;
  for (TvsFilter* F = FSubFilter; F && Guard < 64; F = F->FSubFilter, ++Guard)
    AResult.insert(AResult.end(), F->Dependencies.begin(), F->Dependencies.end());
  return AResult;
}

// ---- configuration ----

TConfiguration::TConfiguration(void* AOwner)
    : Owner(AOwner), FSystemTable(BuildSystemTable()), FDefaultResultType(std::make_unique<TvsDefaultResultType>()) {
  FResultType = FDefaultResultType.get();
  // Each configuration starts with the internal unit, which is a shared instance.
  Units.push_back({"Internal", &TInternalUnit::Instance()});
}

TConfiguration::~TConfiguration() {
  if (FFilter) FFilter->RemoveFreeNotification(this);
  // The default result type is owned here and was not registered for, so only a foreign one needs
  // its notification removed.
  if (FResultType && FResultType != FDefaultResultType.get()) FResultType->RemoveFreeNotification(this);
}

// Copies options, limits and paths. The filter, the result type, the include handler and the unit
// list stay as they are in this configuration.
void TConfiguration::Assign(const TConfiguration& Source) {
  CompilerOptions = Source.CompilerOptions;
  MaxDataSize = Source.MaxDataSize;
  MemoryleakWarning = Source.MemoryleakWarning;
  SetScriptPaths(Source.FScriptPaths);
  Timeout = Source.Timeout;
  MaxRecursionDepth = Source.MaxRecursionDepth;
}

void TConfiguration::SetFilter(TvsFilter* AFilter) {
  if (FFilter) FFilter->RemoveFreeNotification(this);
  FFilter = AFilter;
  if (FFilter) FFilter->FreeNotification(this, [this] { FFilter = nullptr; });
}

// Null selects the built-in default. The callback falls back to that default as well, so
// FResultType always points to something usable, even after the host has freed its own.
void TConfiguration::SetResultType(TvsResultType* AResultType) {
  if (FResultType && FResultType != FDefaultResultType.get()) FResultType->RemoveFreeNotification(this);
  FResultType = AResultType ? AResultType : FDefaultResultType.get();
  if (FResultType != FDefaultResultType.get())
    FResultType->FreeNotification(this, [this] { FResultType = FDefaultResultType.get(); });
}

void TConfiguration::SetScriptPaths(const std::vector<std::string>& Paths) {
  FScriptPaths.clear();
  for (std::string P : Paths) {
    // Each stored path ends in "/", so LocateIncludeFile can simply append the file name: "lib"
    // becomes "lib/". The empty test comes first because back() on an empty string is undefined.
    if (P.empty() || P.back() != '/') P += '/';
    FScriptPaths.push_back(P);
  }
}

// ---- the compiler frame ----

TvsCompiler::TvsCompiler() = default;
TvsCompiler::~TvsCompiler() = default;

std::unique_ptr<TProgram> TvsCompiler::CreateProgram(TSymbolTable* ASystemTable, TvsResultType* AResultType,
                                                     int AStackChunkSize, int AMaxDataSize) {
  return std::make_unique<TProgram>(ASystemTable, AResultType, AStackChunkSize, AMaxDataSize);
}

void TvsCompiler::Error(const std::string& AText) {
  FMsgs->AddSyntaxErrorAndStop(HotPos(), AText);
}
void TvsCompiler::ErrorAt(const TScriptPos& APos, const std::string& AText) {
  FMsgs->AddSyntaxErrorAndStop(APos, AText);
}
bool TvsCompiler::Peek(TTokenKind AKind) {
  return FTok->Peek(AKind);
}
bool TvsCompiler::Accept(TTokenKind AKind) {
  return FTok->Accept(AKind);
}
TScriptPos TvsCompiler::HotPos() const {
  // Errors can come up before a tokenizer exists, for instance while units are sorted; they get
  // the null position.
  return FTok ? FTok->HotPos() : TScriptPos::Null();
}
TSymbol* TvsCompiler::FindSymbol(const std::string& AName) {
  return FProg->Table->FindSymbol(AName);
}

// Consumes the token if it fits. Otherwise the compile stops here, so callers go on without
// checking a result.
void TvsCompiler::Expect(TTokenKind AKind, const char* AMessage) {
  if (!Accept(AKind)) Error(AMessage);
}

std::string TvsCompiler::ExpectName(const char* AMessage) {
  if (!Peek(tkName)) Error(AMessage);
  // The text is copied before Discard, since the token is gone afterwards.
  std::string AName = FTok->Current()->Text;
  FTok->Discard();
  return AName;
}

// Used for the main text and for each included one, so switches work the same in both. The handler
// captures this compiler, which must outlive the tokenizer.
std::unique_ptr<TTokenizer> TvsCompiler::NewTokenizer(const std::string& AText, const std::string& SourceName) {
  auto ATokenizer = std::make_unique<TTokenizer>(AText, SourceName, FMsgs);
  ATokenizer->SwitchHandler = [this](const std::string& AName) { return AcceptSwitch(AName); };
  return ATokenizer;
}

// Repeatedly takes units whose dependencies have all been taken. If A needs B, the counts are 1
// and 0: the first pass takes B and lowers A to 0, the second takes A. Errors go to FMsgs, which
// must be set.
std::vector<TConfiguration::TUnitEntry> TvsCompiler::SortUnits(const std::vector<TConfiguration::TUnitEntry>& AUnits) {
  const size_t N = AUnits.size();
  std::vector<std::vector<std::string>> Deps(N);
  std::vector<int> ACount(N);
  for (size_t I = 0; I < N; ++I) {
    Deps[I] = AUnits[I].Unit->GetDependencies();
    for (const std::string& D : Deps[I]) {
      bool Found = false;
      for (const auto& U : AUnits)
        if (SameText(U.Name, D)) Found = true;
      if (!Found)
        FMsgs->AddSyntaxErrorAndStop(TScriptPos::Null(), Format("Unit \"%s\" referenced in unit \"%s\" not found",
                                                                D.c_str(), AUnits[I].Name.c_str()));
    }
    // A name listed twice counts twice, and is also lowered twice below, so the count still
    // reaches 0.
    ACount[I] = int(Deps[I].size());
  }
  std::vector<TConfiguration::TUnitEntry> AResult;
  bool Changed = true;
  while (Changed) {
    Changed = false;
    for (size_t I = 0; I < N; ++I) {
      if (ACount[I] != 0) continue;
      AResult.push_back(AUnits[I]);
      for (size_t K = 0; K < N; ++K)
        for (const std::string& D : Deps[K])
          if (SameText(D, AUnits[I].Name)) --ACount[K];
      // Marks the unit as taken, so that later passes skip it.
      ACount[I] = -1;
      Changed = true;
    }
  }
  // Units in a cycle keep a count above 0 and are left out of the result. A unit that names itself
  // is caught the same way.
  if (AResult.size() < N) FMsgs->AddSyntaxErrorAndStop(TScriptPos::Null(), "Circular referencing units detected!");
  return AResult;
}

std::unique_ptr<TProgram> TvsCompiler::Compile(const std::string& AText, TConfiguration* AConfig) {
  FFilter = AConfig->Filter();
  FOptions = AConfig->CompilerOptions;
  FIncludeHandler = AConfig->OnInclude;
  FScriptPaths = AConfig->ScriptPaths();
  // The same compiler object can be used again, so everything left from an earlier compile,
  // perhaps one that stopped halfway, is reset here.
  FForwards.clear();
  FForwardClasses.clear();
  FNesting = 0;
  FIncludeDepth = 0;

  // Zero or negative chunk sizes become 1, and a data limit of 0 stands for the largest int, which
  // is no limit in practice.
  std::unique_ptr<TProgram> AProgram = CreateProgram(AConfig->SystemTable(), AConfig->ResultType(),
                                                     AConfig->StackChunkSize <= 0 ? 1 : AConfig->StackChunkSize,
                                                     AConfig->MaxDataSize == 0 ? 2147483647 : AConfig->MaxDataSize);
  // Shares ownership of the system table, so that the program can outlive the configuration it was
  // compiled with.
  AProgram->KeepAlive = AConfig->SharedSystemTable();
  AProgram->Timeout = AConfig->Timeout;
  AProgram->ShowMemoryLeaks = AConfig->MemoryleakWarning;
  AProgram->MaxRecursionDepth = AConfig->MaxRecursionDepth > 0 ? AConfig->MaxRecursionDepth : 10000;
  FMsgs = AProgram->Msgs;
  FProg = FMainProg = AProgram.get();
  FTok = nullptr;
  std::unique_ptr<TTokenizer> ATokenizer;
  try {
    if (FFilter)
      for (const std::string& Dep : FFilter->GetDependencies()) {
        bool Found = false;
        for (const auto& U : AConfig->Units)
          if (SameText(U.Name, Dep)) Found = true;
        // Adds the message without stopping, so each missing unit is reported. The message still
        // keeps the program from being prepared at the end.
        if (!Found)
          FMsgs->AddErrorText(Format("The filter \"%s\" depends on unit \"%s\" that is not available.",
                                     FFilter->ClassName().c_str(), Dep.c_str()));
      }

    const std::vector<TConfiguration::TUnitEntry> AUnits = SortUnits(AConfig->Units);
    {
      // Collects the units built so far, so that each one can find those it depends on. Its
      // symbols must not own the tables, because the tables live on in the program after Temp is
      // gone.
      auto Temp = std::make_unique<TSymbolTable>();
      std::vector<TSymbolTable*> Made;
      try {
        for (const auto& U : AUnits) {
          TSymbolTable* ATable = U.Unit->GetUnitTable(AConfig->SystemTable(), Temp.get());
          Made.push_back(ATable);
          Temp->AddSymbol(new TUnitSymbol(U.Name, false, ATable));
        }
      } catch (const EScriptError&) {
        // Until they are handed to the root table, the finished tables have no other owner and
        // must be freed here.
        for (TSymbolTable* T : Made) delete T;
        throw;
      } catch (const std::exception& E) {
        for (TSymbolTable* T : Made) delete T;
        FMsgs->AddErrorTextAndStop(E.what());
      }
      for (int I = 0; I < Temp->Count(); ++I) {
        auto* AUnit = static_cast<TUnitSymbol*>(Temp->Symbols(I));
        // The program's symbol takes over the table. Adding it as a parent as well lets the script
        // use the unit's names without a prefix.
        AProgram->RootTable->AddSymbol(new TUnitSymbol(AUnit->Name, true, AUnit->Table));
        AProgram->RootTable->AddParent(AUnit->Table);
      }
    }

    // Converted before filtering, so filters see the same encoding here as in included texts.
    std::string Source = Utf8ToAnsi(AText);
    if (FFilter) Source = FFilter->Process(Source, FMsgs);
    ATokenizer = NewTokenizer(Source, kMainModule);
    FTok = ATokenizer.get();

    TBlockExpr* Main = ParseStatementList();
    AProgram->Expr = Main;
    // Can only be checked after the whole text, since the body of a forward routine may come at
    // any later place.
    for (const TForwardRoutine& F : FForwards)
      if (F.Routine->IsForwarded)
        ErrorAt(F.Pos, Format("Unsatisfied forward declaration of \"%s\"", F.Routine->Name.c_str()));
    // Optimize may return another expression, so it has to run before the tree is initialized.
    if (Optimizing()) AProgram->Expr = Main->Optimize();
    AProgram->RootTable->Initialize();
    AProgram->InitExpr->Initialize();
    AProgram->Expr->Initialize();
    // Any message, warnings included, fails the compile: such a program
    // stays unprepared and refuses to run.
    if (FMsgs->GetMsgCount() == 0) AProgram->Prepare();
  } catch (const EScriptError&) {
  } catch (const std::exception& E) {
    FMsgs->AddErrorText(E.what());
  }
  // The tokenizer is about to be destroyed and the program, with its messages, passes to the
  // caller, so no pointer to them is kept.
  FTok = nullptr;
  FProg = FMainProg = nullptr;
  FMsgs = nullptr;
  return AProgram;
}

// ---- switches and includes ----

bool TvsCompiler::AcceptSwitch(const std::string& AName) {
  if (AName == "INCLUDE" || AName == "I" || AName == "FILTER" || AName == "F") return true;
  FMsgs->AddSyntaxError(FTok->HotPos(), Format("Compilerswitch \"%s\" unknown", AName.c_str()));
  // Skip the rest of the switch by scanning directly: the token slots of the
  // tokenizer may be in use while it scans.
  const TScriptPos Hot = FTok->HotPos();
  for (;;) {
    std::unique_ptr<TToken> T = FTok->ScanToken();
    // The text ended inside the switch; the error points to where the switch was noticed and not
    // to the end.
    if (!T) ErrorAt(Hot, Format("Compilerswitch \"%s\" not closed", AName.c_str()));
    if (T->Kind == tkCloseBrace) break;
  }
  return false;
}

// Tries the name as given first, then each script path in order; the first regular file wins. The
// error code overload makes an unreadable path count as not found instead of raising.
std::string TvsCompiler::LocateIncludeFile(const std::string& FileName) {
  std::error_code Ec;
  if (std::filesystem::is_regular_file(FileName, Ec)) return FileName;
  for (const std::string& Dir : FScriptPaths) {
    const std::string Candidate = Dir + FileName;
    if (std::filesystem::is_regular_file(Candidate, Ec)) return Candidate;
  }
  Error(Format("Couldn't find file \"%s\" on input paths", FileName.c_str()));
}

// Asks the host's handler first. An empty text means that it has none, and the file is looked up
// on disk. Path receives the name that messages will show: the requested name for the handler's
// text, else the path found.
std::string TvsCompiler::LoadIncludeText(const std::string& FileName, std::string& Path) {
  std::string AText;
  Path = FileName;
  if (FIncludeHandler) FIncludeHandler(FileName, AText);
  if (!AText.empty()) return Utf8ToAnsi(AText);
  Path = LocateIncludeFile(FileName);
  std::ifstream In(Path, std::ios::binary);
  if (!In) throw EHostError("EFOpenError", Format("Datei %s kann nicht geöffnet werden", Path.c_str()));
  std::ostringstream Content;
  Content << In.rdbuf();
  return Utf8ToAnsi(Content.str());
}

// Expects the switch's name as the current token. The file's statements come back as one block, as
// if they stood in place of the switch.
TExpr* TvsCompiler::ParseSwitch() {
  const std::string AName = FTok->Current()->Text;
  FTok->Discard();
  if (!Peek(tkString)) Error("Name of include file expected");
  // The script was converted to ANSI for the tokenizer; the handler and the file system get the
  // name in UTF-8 again.
  const std::string FileName = AnsiToUtf8(FTok->Current()->Text);
  FTok->Discard();
  // 32 levels are allowed and the next one stops the compile, which also ends a file that includes
  // itself.
  if (++FIncludeDepth > 32) Error("Include files nested too deeply");
  struct DepthGuard {
    int& Depth;
    ~DepthGuard() { --Depth; }
  } ADepthGuard{FIncludeDepth};

  std::string AText, Path;
  try {
    AText = LoadIncludeText(FileName, Path);
  } catch (const EScriptError&) {
    throw;
  } catch (const std::exception& E) {
    Error(E.what());
  }
  const bool Filtered = AName == "FILTER" || AName == "F";
  // Only the filter forms send the text through the filter; a plain include is parsed as loaded.
  if (Filtered) {
    if (!FFilter) Error("There is no filter assigned to TvsScriptComponent.Config.Filter");
    AText = FFilter->Process(AText, FMsgs);
  }
  TBlockExpr* Block = nullptr;
  {
    std::unique_ptr<TTokenizer> Included = NewTokenizer(AText, Path);
    TTokenizer* ASaved = FTok;
    // Declared after Included, so it is destroyed first: FTok points to the outer tokenizer again
    // before the inner one is freed, also when an exception passes through.
    struct Restore {
      TTokenizer*& Tok;
      TTokenizer* Saved;
      ~Restore() { Tok = Saved; }
    } ARestore{FTok, ASaved};
    FTok = Included.get();
    try {
      Block = ParseStatementList();
    } catch (const EScriptError&) {
      throw;
    } catch (const std::exception& E) {
      // Switches back before reporting, so that the message gets the position of the switch in the
      // outer text.
      FTok = ASaved;
      Error(E.what());
    }
  }
  // The statement list reads the switch as a statement closed by ";".
  for (;;) {
    // Tokens between the file name and the closing brace are dropped.
    if (!FTok->HasMore()) Error(Format("Compilerswitch \"%s\" not closed", AName.c_str()));
    if (FTok->Current()->Kind == tkCloseBrace) break;
    FTok->Discard();
  }
  FTok->Current()->Kind = tkSemicolon;
  return Block;
}

}  // namespace vindral
