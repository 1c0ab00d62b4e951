/*
 * Implements the debugger hook that the engine calls at statements and at function entry and exit,
 * and evaluates watch texts while a program is stopped. StartDebug makes a session, which must
 * exist before DoDebug, EnterFunc or StopDebug name its program. At a statement the execution
 * mode, the breakpoints and the call stack kept by EnterFunc and LeaveFunc decide on a stop; the
 * subclass's hook then runs and may set a new mode in the session. Evaluate hands its text to a
 * parser that computes with displayed values and reads variables from the stopped program's cells.
 * The last position is shared by all sessions.
 */
#include "script/engine/vsDebuggerCustom.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <typeinfo>

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsExprs.h"
#include "script/engine/vsFormat.h"
#include "script/engine/vsStack.h"
#include "script/engine/vsSymbols.h"

namespace vindral {

namespace {

// Indexed by TExecMode, so the order must follow the enum.
const char* const kModeWords[] = {"RUN", "STEPINTO", "STEPOVER", "RUNCURSOR", "RUNRETURN"};

// The watch evaluator's error: its message is the evaluation's result.
struct EWatchError {
  std::string Message;
};

[[noreturn]] void WatchError(std::string AText) {
  throw EWatchError{std::move(AText)};
}

// The column is left out, so two statements on one line count as the same place.
bool SameFileLine(const TScriptPos& A, const TScriptPos& B) {
  return A.Line == B.Line && A.SourceFile == B.SourceFile;
}

// Nested records and objects are shown this deep; an object that refers to
// itself would otherwise never end.
constexpr int kMaxRenderDepth = 4;

// A recursive descent parser that computes while it reads: Expression handles + and -, Term * and
// /, Factor single operands, and Variable names with their members and indexes. FKind and FToken
// hold the next unread token, so a method that uses one up must call Next before it returns.
// Values travel as display text plus a kind, and errors leave through WatchError.
class TWatchEvaluator {
 public:
  TWatchEvaluator(TExpr* AStopped, std::string_view AText) : FStopped(AStopped), FText(AText) {}

  std::string Run() {
    Next();
    return Expression().Text;
  }

 private:
  enum TTokenKind { tkEnd, tkString, tkInteger, tkFloat, tkBoolean, tkIdent, tkChar };

  void Next() {
    while (FPos < FText.size() && uint8_t(FText[FPos]) <= ' ') ++FPos;
    FToken.clear();
    if (FPos >= FText.size()) {
      FKind = tkEnd;
      return;
    }
    const size_t AStart = FPos;
    const char C = FText[FPos];
    if (C == '\'') {
      // A string without its closing quote runs to the end of the text; lacking that quote, it
      // fails the Quoted test in Apply.
      const size_t AClose = FText.find('\'', FPos + 1);
      FPos = AClose == std::string_view::npos ? FText.size() : AClose + 1;
      FKind = tkString;
    } else if (std::isdigit(uint8_t(C))) {
      int APoints = 0;
      while (FPos < FText.size() && (std::isdigit(uint8_t(FText[FPos])) || FText[FPos] == '.')) {
        // 1.5 passes with its one point; 1.2.3 raises at the second.
        if (FText[FPos] == '.' && ++APoints > 1) WatchError("Error : Invalid number");
        ++FPos;
      }
      FKind = APoints ? tkFloat : tkInteger;
    } else if (std::isalpha(uint8_t(C)) || C == '_') {
      while (FPos < FText.size() && (std::isalnum(uint8_t(FText[FPos])) || FText[FPos] == '_')) ++FPos;
      FKind = tkIdent;
    } else {
      ++FPos;
      FKind = tkChar;
    }
    FToken.assign(FText.substr(AStart, FPos - AStart));
    if (FKind == tkIdent && (SameText(FToken, "TRUE") || SameText(FToken, "FALSE"))) FKind = tkBoolean;
  }

  bool IsChar(char C) const { return FKind == tkChar && FToken.size() == 1 && FToken[0] == C; }

  static bool IsNumber(const TDataValue& V) { return V.Kind == TDataValue::dkInteger || V.Kind == TDataValue::dkFloat; }

  // Number texts come from literals (a point) or from values shown with the
  // locale's separator.
  static double NumberOf(const TDataValue& V) {
    double D = 0;
    // The point is tried first, so the literal 1.5 reads the same whatever the locale; a shown
    // value such as 2,5 is left to the second try.
    if (TryStrToFloat(V.Text, D, '.') || TryStrToFloat(V.Text, D)) return D;
    WatchError("Error : Invalid number");
  }

  // Results become text again, marked dkFloat even when both operands were integers, and NumberOf
  // parses that text anew in the next step.
  static TDataValue FloatValue(double D) { return {FloatToStr(D), TDataValue::dkFloat}; }

  static TDataValue Apply(char AOp, const TDataValue& A, const TDataValue& B) {
    const auto Quoted = [](const TDataValue& V) {
      // The size test keeps a lone quote, which is its own front and back, from passing as a
      // complete string.
      return V.Kind == TDataValue::dkString && V.Text.size() >= 2 && V.Text.front() == '\'' && V.Text.back() == '\'';
    };
    // Joins inside one pair of quotes: 'ab' + 'cd' gives 'abcd'.
    if (AOp == '+' && Quoted(A) && Quoted(B))
      return {"'" + A.Text.substr(1, A.Text.size() - 2) + B.Text.substr(1, B.Text.size() - 2) + "'",
              TDataValue::dkString};
    if (!IsNumber(A) || !IsNumber(B)) WatchError(std::string("Operator ") + AOp + " not applicable");
    const double X = NumberOf(A), Y = NumberOf(B);
    switch (AOp) {
      case '+':
        return FloatValue(X + Y);
      case '-':
        return FloatValue(X - Y);
      case '*':
        return FloatValue(X * Y);
      default:
        if (Y == 0) WatchError("Gleitkommadivision durch Null");
        return FloatValue(X / Y);
    }
  }

  // Both levels group to the left: 10-2-3 is (10-2)-3.
  TDataValue Expression() {
    // Indexes nest expressions; a watch line of "a[a[a[..." stays shallow.
    struct TDepth {
      int& D;
      explicit TDepth(int& AD) : D(AD) {
        // A throw here skips this object's destructor, so FDepth keeps the extra one; the
        // evaluator ends with the error, so nobody reads it again.
        if (++D > 64) WatchError("Error : expression too deep");
      }
      ~TDepth() { --D; }
    } ADepth(FDepth);
    TDataValue A;
    // A leading minus covers the whole first term: -2*3+10 is -(2*3)+10, which gives 4. It is read
    // just here, so 2*-3 fails in Apply, where the minus is no number.
    if (IsChar('-')) {
      Next();
      A = Term();
      if (!IsNumber(A)) WatchError("Operator - not applicable");
      A = FloatValue(-NumberOf(A));
    } else {
      A = Term();
    }
    while (IsChar('+') || IsChar('-')) {
      const char AOp = FToken[0];
      Next();
      A = Apply(AOp, A, Term());
    }
    return A;
  }

  TDataValue Term() {
    TDataValue A = Factor();
    while (IsChar('*') || IsChar('/')) {
      const char AOp = FToken[0];
      Next();
      A = Apply(AOp, A, Factor());
    }
    return A;
  }

  TDataValue Factor() {
    TDataValue V;
    switch (FKind) {
      case tkString:
        V = {FToken, TDataValue::dkString};
        break;
      case tkInteger:
        V = {FToken, TDataValue::dkInteger};
        break;
      case tkFloat:
        V = {FToken, TDataValue::dkFloat};
        break;
      case tkBoolean:
        V = {FToken, TDataValue::dkBoolean};
        break;
      case tkIdent:
        return Variable();  // reads its own next token
      default:
        // Other characters and the end of the text come back with kind -1: an empty watch yields
        // empty text, while Apply rejects such an operand.
        V = {FToken, -1};
        break;
    }
    Next();
    return V;
  }

  // ---- variables ----

  // One cell of a store, checked to lie inside it.
  static const Variant& CellAt(const TCellStore* AStore, long long AIndex) {
    // Variable and Render add up offsets without checking them; this test catches a wrong sum
    // before the cell is read.
    if (!AStore || AIndex < 0 || AIndex >= (long long)AStore->Data.size()) WatchError("Error : invalid address");
    return AStore->Data[size_t(AIndex)];
  }

  // Finds the name's first cell as a store and an index, moves the index along the members and
  // elements that follow, and renders what lies there.
  TDataValue Variable() {
    TProgram* AProg = FStopped->Prog;
    TSymbol* Sym = AProg->Table->FindSymbol(FToken);
    if (!Sym) WatchError("Error : unknow identificator " + FToken);
    if (SymCast<TFuncSymbol>(Sym)) WatchError("Error : you can not call a function here");
    const TCellStore* AStore = nullptr;
    long long AIndex = 0;
    TStack* AStack = AProg->Stack;
    if (auto* AConst = SymCast<TConstSymbol>(Sym)) {
      AStore = AConst->Data.Get();
    } else if (auto* AData = SymCast<TDataSymbol>(Sym)) {
      AStore = AStack;
      // Level 0 variables have a fixed stack address. Those of the running level count from the
      // current base pointer, those of another level from the base pointer the stack gives for it.
      if (AData->Level == 0 && !SymCast<TVarParamSymbol>(AData))
        AIndex = AData->StackAddr;
      else if (AData->Level == AProg->GetLevel())
        AIndex = (long long)AStack->BasePointer + AData->StackAddr;
      else
        AIndex = (long long)AStack->GetBasePointer(AData->Level) + AData->StackAddr;
      if (SymCast<TVarParamSymbol>(AData)) {
        // The parameter's cell refers to the argument's cell.
        const Variant& ARef = CellAt(AStore, AIndex);
        // Store and index are replaced together, as the argument need not lie on the stack.
        if (ARef.Kind() == TVarKind::Ref) {
          AStore = ARef.RefStore();
          AIndex = ARef.RefIndex();
        }
      }
    } else {
      WatchError("Error : unknow identificator " + FToken);
    }
    TSymbol* ATyp = Sym->Typ;
    Next();
    while (IsChar('.') || IsChar('[')) {
      TSymbol* AType = UnaliasType(ATyp);
      if (IsChar('.')) {
        auto* ARec = SymCast<TRecordSymbol>(AType);
        if (!ARec) WatchError("Error : not a record");
        Next();
        TMemberSymbol* AMember = nullptr;
        // A member called True or False arrives as tkBoolean, so that kind counts as a name here.
        if (FKind == tkIdent || FKind == tkBoolean)
          for (int I = 0; I < ARec->Members->Count() && !AMember; ++I) {
            auto* M = SymCast<TMemberSymbol>(ARec->Members->Symbols(I));
            if (M && SameText(M->Name, FToken)) AMember = M;
          }
        if (!AMember) WatchError("Error : unknow member");
        AIndex += AMember->Offset;
        ATyp = AMember->Typ;
        Next();
      } else {
        auto* AArr = SymCast<TArraySymbol>(AType);
        if (!AArr) WatchError("Error : not a array");
        Next();
        // The index is a full expression, as in a[i+1]; this call overwrites FToken and is the
        // nesting that FDepth bounds.
        const TDataValue AIndexValue = Expression();
        if (!IsNumber(AIndexValue)) WatchError("Error : index must be a number");
        const double D = NumberOf(AIndexValue);
        // The range is tested before the cast, and written with ! so that a NaN fails too.
        if (!(D > -2147483648.0 && D < 2147483648.0)) WatchError("Error : index out of bounds");
        // The fraction is dropped: 2.9 picks element 2.
        const long long AElement = (long long)D;
        if (AElement < AArr->LowBound || AElement > AArr->HighBound) WatchError("Error : index out of bounds");
        if (IsChar(']')) Next();
        const int ASize = AArr->Typ ? AArr->Typ->Size : 0;
        // Elements start three cells into the array. With a low bound of 2 and elements of 4
        // cells, index 5 adds 3 + (5-2)*4 = 15.
        AIndex += 3 + (AElement - AArr->LowBound) * ASize;
        ATyp = AArr->Typ;
      }
    }
    return Render(ATyp, AStore, AIndex, 0);
  }

  static std::string TypeName(const TSymbol* ATyp) { return ATyp->Name; }

  // Turns the value at a cell into text and calls itself for the parts, one level deeper each
  // time. A type that no branch handles gives empty text of kind -1.
  TDataValue Render(TSymbol* ATypIn, const TCellStore* AStore, long long AIndex, int ADepth) {
    TSymbol* ATyp = UnaliasType(ATypIn);
    if (!ATyp) return {"", -1};
    // The watched value has depth 0, so parts at depths 1 to 4 are shown and those at 5 become
    // dots.
    if (ADepth > kMaxRenderDepth) return {"...", -1};
    if (auto* ARec = SymCast<TRecordSymbol>(ATyp)) {
      std::string AText = "[";
      bool First = true;
      for (int I = 0; I < ARec->Members->Count(); ++I) {
        auto* M = SymCast<TMemberSymbol>(ARec->Members->Symbols(I));
        if (!M) continue;
        if (!First) AText += ",";
        First = false;
        // Members lie in the record's own store, at their offset from its first cell.
        AText += " " + M->Name + " : " + Render(M->Typ, AStore, AIndex + M->Offset, ADepth + 1).Text;
      }
      return {AText + "]:" + TypeName(ARec), TDataValue::dkRecord};
    }
    if (auto* AArr = SymCast<TArraySymbol>(ATyp)) {
      std::string AText = "[";
      const int ASize = AArr->Typ ? AArr->Typ->Size : 0;
      for (int I = 0; I < AArr->ElementCount(); ++I) {
        if (I) AText += ",";
        AText += ' ';
        AText += Render(AArr->Typ, AStore, AIndex + 3 + (long long)I * ASize, ADepth + 1).Text;
      }
      return {AText + "]:" + TypeName(AArr), TDataValue::dkStaticArray};
    }
    if (auto* AClass = SymCast<TClassSymbol>(ATyp)) {
      // The cell holds just the object's id; 0, or an id for which no object is found, shows as
      // nil.
      const int AId = CellAt(AStore, AIndex).AsInteger();
      TScriptObj* AObj = AId ? FStopped->Prog->GetScriptObj(AId) : nullptr;
      if (!AObj) return {"nil", TDataValue::dkObject};
      // The object's own class goes before the declared one, so a variable of a base type shows
      // the fields of what it really holds.
      TClassSymbol* AObjClass = AObj->ClassSym ? AObj->ClassSym : AClass;
      std::string AText = "[";
      bool First = true;
      for (int I = 0; I < AObjClass->Members->Count(); ++I) {
        auto* F = SymCast<TFieldSymbol>(AObjClass->Members->Symbols(I));
        if (!F || (F->ClassSym && F->ClassSym != AObjClass)) continue;
        if (!First) AText += ",";
        First = false;
        // The object is a cell store itself, so the field's offset is the whole index.
        AText += " " + F->Name + " : " + Render(F->Typ, AObj, F->Offset, ADepth + 1).Text;
      }
      return {AText + "]:" + AObjClass->Name, TDataValue::dkObject};
    }
    if (SymCast<TBaseSymbol>(ATyp)) {
      const Variant& ACell = CellAt(AStore, AIndex);
      switch (BaseTypeId(ATyp)) {
        case btInteger:
          return {IntToStr(ACell.AsInteger()), TDataValue::dkInteger};
        case btFloat:
          return {FloatToStr(ACell.AsFloat()), TDataValue::dkFloat};
        case btString: {
          // With the quotes added, Apply can join a string variable to a literal.
          std::string AText = "'";
          AText += ACell.AsScriptString().ToAnsi();
          AText += '\'';
          return {AText, TDataValue::dkString};
        }
        case btBoolean:
          return {ACell.AsBoolean() ? "true" : "false", TDataValue::dkBoolean};
        default:
          WatchError("Unknow variable type " + ATyp->Name);
      }
    }
    return {"", -1};
  }

  TExpr* FStopped;
  int FDepth = 0;
  // Only a view: the text passed in must outlive the evaluator.
  std::string_view FText;
  size_t FPos = 0;
  TTokenKind FKind = tkEnd;
  std::string FToken;
};

[[noreturn]] void AssertionFailed() {
  throw EHostError("EAssertionFailed", "Assertion failed (vsDebuggerCustom)");
}

}  // namespace

const char* ExecModeWord(int AMode) {
  return AMode >= 0 && AMode <= 4 ? kModeWords[AMode] : "";
}

int ExecModeFromWord(const std::string& AWord) {
  for (int I = 0; I <= 4; ++I)
    if (AWord == kModeWords[I]) return I;
  return -1;
}

std::string ExprClassName(const TExprBase* AExpr) {
  return AExpr ? DemangledClassName(typeid(*AExpr)) : std::string();
}

std::string DemangledClassName(const std::type_info& AType) {
  const char* AMangled = AType.name();
  int AStatus = 0;
  char* ADemangled = abi::__cxa_demangle(AMangled, nullptr, nullptr, &AStatus);
  // The mangled name stands in when demangling fails. The text is copied before the buffer is
  // freed.
  std::string AName = AStatus == 0 && ADemangled ? ADemangled : AMangled;
  std::free(ADemangled);
  // Our classes live in a namespace; templates show their base name only.
  if (const size_t T = AName.find('<'); T != std::string::npos) AName.resize(T);
  // The template arguments had to go first, or this could find a :: inside them:
  // ns::TFoo<ns::TBar> becomes ns::TFoo, then TFoo.
  if (const size_t C = AName.rfind("::"); C != std::string::npos) AName.erase(0, C + 2);
  return AName;
}

bool TvsDebugSession::ToggleBreakpoint(TSourceFile* ASourceFile, int ALine) {
  for (size_t I = 0; I < Breakpoints.size(); ++I)
    if (Breakpoints[I].SourceFile == ASourceFile && Breakpoints[I].Line == ALine) {
      Breakpoints[I] = Breakpoints.back();
      Breakpoints.pop_back();
      return true;
    }
  if (Breakpoints.size() >= kMaxBreakpoints) return false;
  Breakpoints.push_back({ASourceFile, ALine});
  return true;
}

bool TvsDebugSession::HasBreakpoint(const TSourceFile* ASourceFile, int ALine) const {
  return std::any_of(Breakpoints.begin(), Breakpoints.end(),
                     [&](const TDebugBreakpoint& B) { return B.SourceFile == ASourceFile && B.Line == ALine; });
}

std::string TvsDebugSession::CallStackText() const {
  std::string AText;
  for (const TExpr* E : CallStack) AText += ExprClassName(E) + ";";
  return AText;
}

std::string TvsDebugSession::Evaluate(const std::string& AExprText) {
  if (!CurrentExpr) return {};
  // EWatchError does not derive from std::exception, hence two handlers; either way the message
  // becomes the result.
  try {
    return TWatchEvaluator(CurrentExpr, AExprText).Run();
  } catch (const EWatchError& E) {
    return E.Message;
  } catch (const std::exception& E) {
    return E.what();
  }
}

TvsDebuggerCustom::~TvsDebuggerCustom() = default;

// The lookup goes by Root, so programs with the same root share one session. It throws instead of
// returning null.
TvsDebugSession* TvsDebuggerCustom::SessionOf(TProgram* AProg) const {
  TProgram* ARoot = AProg ? AProg->Root : nullptr;
  for (const auto& S : FSessions)
    if (S->Program == ARoot) return S.get();
  AssertionFailed();
}

void TvsDebuggerCustom::StartDebug(TProgram* MainProg) {
  FSessions.push_back(std::make_unique<TvsDebugSession>(MainProg->Root));
  TvsDebugSession* S = FSessions.back().get();
  // Without a source file this position differs from that of any statement that has one, so the
  // first such statement counts as a new line.
  FLastPos = TScriptPos{0, -1, 0, nullptr};
  FLineEntryPos = TScriptPos{0, 0, 0, nullptr};
  S->ExecMode = emStepInto;
  StartDebug(S);
}

// Lets run to return, step into, breakpoints, step over and the cursor each ask for a stop, drops
// repeats on one line, then calls the hook. Run to return comes first because it may switch the
// mode to step into, which the next test reads.
void TvsDebuggerCustom::DoDebug(TProgram* AProg, TExpr* AExpr) {
  // Statements the compiler made up have no place in the source to show.
  if (!AExpr || AExpr->Pos.IsNull()) return;
  TvsDebugSession* S = SessionOf(AProg);
  const TScriptPos& P = AExpr->Pos;
  bool AStop = false, ACursorHit = false;
  // Keeps the statement through which the current line was entered; later ones on that line leave
  // it alone.
  if (!SameFileLine(FLastPos, P)) FLineEntryPos = P;
  // With no active call there is nothing to return from, so this acts as step into. Otherwise the
  // first statement after the command records the depth for LeaveFunc.
  if (S->ExecMode == emRunReturn) {
    if (S->CallStack.empty()) {
      S->ExecMode = emStepInto;
      S->ReturnDepth = 0;
    } else if (S->ReturnDepth == 0) {
      S->ReturnDepth = int(S->CallStack.size());
    }
  }
  if (S->ExecMode == emStepInto)
    AStop = true;
  else
    AStop = S->HasBreakpoint(P.SourceFile, P.Line);
  if (S->ExecMode == emStepOver && int(S->CallStack.size()) <= S->StepOverDepth && S->StepOverPos.Line != P.Line) {
    AStop = true;
    // Reset before the hook runs, so that finding emStepOver afterwards means the hook asked for
    // it again.
    S->ExecMode = emStepInto;
  }
  // The target counts only at the statement that entered its line, and clearing RunToFile makes it
  // a single hit.
  if (S->ExecMode == emRunCursor && S->RunToFile && S->RunToFile == P.SourceFile && S->RunToLine == P.Line &&
      (FLineEntryPos.Line != P.Line || FLineEntryPos.Col == P.Col)) {
    AStop = true;
    S->RunToFile = nullptr;
    ACursorHit = true;
  }
  // Two statements on one line stop once, unless FStepExpEval asks for each; a cursor hit is
  // exempt.
  if (AStop && !ACursorHit && SameFileLine(FLastPos, P) && !FStepExpEval) AStop = false;
  if (AStop) {
    S->CurrentExpr = AExpr;
    DoDebug(S);
    // Read after the hook, which may just have chosen step over: this stop is then the place to
    // step from.
    if (S->ExecMode == emStepOver) {
      S->StepOverPos = P;
      S->StepOverDepth = int(S->CallStack.size());
    }
  }
  // Updated without a stop too, so a line counts as new again after a call has run statements
  // elsewhere.
  FLastPos = P;
}

void TvsDebuggerCustom::StopDebug(TProgram* MainProg) {
  TvsDebugSession* S = SessionOf(MainProg);
  struct TRemove {
    TvsDebuggerCustom* Self;
    TvsDebugSession* Session;
    // As a destructor this removes the session even when the hook throws, and not before the hook
    // is done with it.
    ~TRemove() {
      auto& L = Self->FSessions;
      L.erase(std::remove_if(L.begin(), L.end(), [this](const auto& P) { return P.get() == Session; }), L.end());
    }
  } ARemove{this, S};
  StopDebug(S);
}

// Each entry needs a matching LeaveFunc, or the depths that step over and run to return compare
// will drift.
void TvsDebuggerCustom::EnterFunc(TProgram* AProg, TExpr* AExpr) {
  SessionOf(AProg)->CallStack.push_back(AExpr);
}

void TvsDebuggerCustom::LeaveFunc(TProgram* AProg, TExpr* AExpr) {
  (void)AExpr;
  // Runs while a call unwinds, so it never raises: a call without session
  // has nothing to leave.
  TProgram* ARoot = AProg ? AProg->Root : nullptr;
  TvsDebugSession* S = nullptr;
  for (const auto& P : FSessions)
    if (P->Program == ARoot) S = P.get();
  if (!S || S->CallStack.empty()) return;
  // Compared before the pop: with ReturnDepth 3, a nested call leaving at 4 changes nothing, while
  // leaving at 3 makes the next statement in the caller stop.
  if (S->ExecMode == emRunReturn && int(S->CallStack.size()) == S->ReturnDepth) {
    S->ExecMode = emStepInto;
    S->ReturnDepth = 0;
  }
  S->CallStack.pop_back();
}

}  // namespace vindral
