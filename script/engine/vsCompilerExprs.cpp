// Expressions and designators: precedence, literals, name resolution by
// symbol kind, member access for records, classes, class references, arrays
// and connectors, and strings indexed as character arrays.

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsCompiler.h"
#include "script/engine/vsExprsArrays.h"
#include "script/engine/vsExprsCalls.h"
#include "script/engine/vsExprsConnectors.h"
#include "script/engine/vsExprsOperators.h"

namespace vindral {

// Turns tokens into expression nodes by recursive descent: ParseExpr handles comparisons, then
// calls down through ParseSimpleExpr and ParseTerm to ParseFactor, which reads signs, literals,
// parentheses and names. ParseName picks a node by the kind of symbol found, and
// ParseDesignatorTail extends it while `.` or `[` follows. IsWrite travels along this path and is
// true where the name starts an instruction, so that properties, external variables, connectors
// and string elements can take the `:=` themselves. FNesting is shared with the statement parser
// and limits the depth of the recursion.
struct TCompilerNesting;

// Hands the same node back so that building and checking fit in one expression. Operands are
// parsed first, so checks run from the inside out.
TExpr* TvsCompiler::Checked(TExpr* AExpr) {
  AExpr->TypeCheck();
  return AExpr;
}

// Without the opening token nothing is consumed and the callback never runs, so `F` and `F()` give
// the same call. Arguments reach the callback in source order.
void TvsCompiler::ParseArgs(TTokenKind Open, TTokenKind Close, const std::function<void(TExpr*)>& AAddArg) {
  if (!Peek(Open)) return;
  FTok->Discard();
  if (Accept(Close)) return;
  do AAddArg(ParseExpr());
  while (Accept(tkComma));
  Expect(Close, "\")\" expected.");
}

// Loosest level, left-associative: `a = b = c` becomes `(a = b) = c`, and in `a < b + 1` the sum
// is built first.
TExpr* TvsCompiler::ParseExpr() {
  // Depth 600 still passes and 601 fails. A parenthesis costs two levels, one here and one in
  // ParseFactor, so starting from zero `((1))` reaches 6.
  if (++FNesting > 600) {
    // The guard below does not exist yet, so the count has to be taken back by hand before Error
    // leaves.
    --FNesting;
    Error("Statement or expression nested too deeply");
  }
  // Gives the level back on every way out, including an error raised further down.
  struct Leave {
    int& N;
    ~Leave() { --N; }
  } ALeave{FNesting};
  TExpr* ALeft = ParseSimpleExpr();
  for (;;) {
    uint8_t AOp;
    bool IsIs = false;
    if (Peek(tkEqual))
      AOp = TRelOpExpr::roEqual;
    else if (Peek(tkNotEqual))
      AOp = TRelOpExpr::roNotEqual;
    else if (Peek(tkLess))
      AOp = TRelOpExpr::roLess;
    else if (Peek(tkLessEqual))
      AOp = TRelOpExpr::roLessEqual;
    else if (Peek(tkGreater))
      AOp = TRelOpExpr::roGreater;
    else if (Peek(tkGreaterEqual))
      AOp = TRelOpExpr::roGreaterEqual;
    else if (Peek(tkIs)) {
      // Not read for `is`, because IsIs selects the other node type below.
      AOp = 0;
      IsIs = true;
    } else
      break;
    // Taken before the right operand is parsed, so messages about this node refer to the operator
    // and not to whatever was read last.
    const TScriptPos APos = HotPos();
    FTok->Discard();
    TExpr* ARight = ParseSimpleExpr();
    if (IsIs)
      ALeft = Checked(New<TIsOpExpr>(FProg, APos, ALeft, ARight));
    else
      ALeft = Checked(New<TRelOpExpr>(FProg, APos, ALeft, ARight, AOp));
  }
  return ALeft;
}

// `or` and `xor` share this level with `+` and `-`, so `a or b = c` means `(a or b) = c`. The loop
// makes it left-associative: `10 - 3 - 2` is `(10 - 3) - 2`, which is 5.
TExpr* TvsCompiler::ParseSimpleExpr() {
  TExpr* ALeft = ParseTerm();
  for (;;) {
    TTokenKind K;
    if (Peek(tkPlus))
      K = tkPlus;
    else if (Peek(tkMinus))
      K = tkMinus;
    else if (Peek(tkOr))
      K = tkOr;
    else if (Peek(tkXor))
      K = tkXor;
    else
      break;
    const TScriptPos APos = HotPos();
    FTok->Discard();
    TExpr* ARight = ParseTerm();
    switch (K) {
      case tkPlus:
        ALeft = Checked(New<TAddExpr>(FProg, APos, ALeft, ARight));
        break;
      case tkMinus:
        ALeft = Checked(New<TSubExpr>(FProg, APos, ALeft, ARight));
        break;
      case tkOr:
        ALeft = Checked(New<TOrExpr>(FProg, APos, ALeft, ARight));
        break;
      // Can only be tkXor, since the loop has already ended for any other token.
      default:
        ALeft = Checked(New<TXorExpr>(FProg, APos, ALeft, ARight));
        break;
    }
  }
  return ALeft;
}

// `and` binds as tightly as `*`, so `a > 0 and b > 0` is read as `(a > (0 and b)) > 0`; scripts
// have to put parentheses around the comparisons.
TExpr* TvsCompiler::ParseTerm() {
  TExpr* ALeft = ParseFactor();
  for (;;) {
    TTokenKind K;
    if (Peek(tkTimes))
      K = tkTimes;
    else if (Peek(tkDivide))
      K = tkDivide;
    else if (Peek(tkDiv))
      K = tkDiv;
    else if (Peek(tkMod))
      K = tkMod;
    else if (Peek(tkAnd))
      K = tkAnd;
    else if (Peek(tkAs))
      K = tkAs;
    else
      break;
    const TScriptPos APos = HotPos();
    FTok->Discard();
    TExpr* ARight = ParseFactor();
    switch (K) {
      case tkTimes:
        ALeft = Checked(New<TMultExpr>(FProg, APos, ALeft, ARight));
        break;
      case tkDivide:
        ALeft = Checked(New<TDivideExpr>(FProg, APos, ALeft, ARight));
        break;
      case tkDiv:
        ALeft = Checked(New<TDivExpr>(FProg, APos, ALeft, ARight));
        break;
      case tkMod:
        ALeft = Checked(New<TModExpr>(FProg, APos, ALeft, ARight));
        break;
      case tkAnd:
        ALeft = Checked(New<TAndExpr>(FProg, APos, ALeft, ARight));
        break;
      // Can only be tkAs here. The right operand came from ParseFactor with its designator tail
      // included, so `x as A.B` takes `A.B` as a whole.
      default:
        ALeft = Checked(New<TAsOpExpr>(FProg, APos, ALeft, ARight));
        break;
    }
  }
  return ALeft;
}

// Tightest level. A sign or `not` applies to the next factor alone: `-a * b` is `(-a) * b`, and
// `not a = b` is `(not a) = b`.
TExpr* TvsCompiler::ParseFactor() {
  if (++FNesting > 600) {
    --FNesting;
    Error("Statement or expression nested too deeply");
  }
  struct Leave {
    int& N;
    ~Leave() { --N; }
  } ALeave{FNesting};
  if (!FTok->HasMore()) Error("Expression expected");
  TToken* T = FTok->Current();
  // The answer is known to be yes and is ignored; the call is made so that HotPos below gives the
  // position of this token.
  Peek(T->Kind);
  const TScriptPos At = HotPos();
  switch (T->Kind) {
    case tkPlus:
      FTok->Discard();
      // Unary plus leaves no node of its own; the result is the operand itself.
      return ParseFactor();
    case tkMinus: {
      FTok->Discard();
      // Recursing into ParseFactor rather than ParseTerm lets prefixes stack, as in `not not a`,
      // and keeps a following `*` outside the negation.
      TExpr* Operand = ParseFactor();
      return Checked(New<TNegExpr>(FProg, At, Operand));
    }
    case tkNot: {
      FTok->Discard();
      TExpr* Operand = ParseFactor();
      return Checked(New<TNotExpr>(FProg, At, Operand));
    }
    case tkOpenBracket: {
      // The constructor starts without an element type and collects its elements through AddIndex;
      // `[]` is accepted and stays empty.
      auto* Ctor = New<TStaticArrayExpr>(FProg, At, nullptr);
      ParseArgs(tkOpenBracket, tkCloseBracket, [Ctor](TExpr* AElement) { Ctor->AddIndex(AElement); });
      // The tail is parsed with IsWrite false because a constructor is a value to read. In `[4, 5,
      // 6].high` three elements from 0 give 2.
      return ParseDesignatorTail(Ctor, false);
    }
    case tkOpenParen: {
      FTok->Discard();
      TExpr* E = ParseExpr();
      Expect(tkCloseParen, "\")\" expected.");
      return E;
    }
    case tkNil:
      FTok->Discard();
      // nil is the value 0 under a type of its own, which lets type checks tell it from the
      // integer 0.
      return New<TConstExpr>(FProg, At, FProg->TypNil, Variant(0));
    case tkName:
    case tkInherited:
      return ParseName(false);
    case tkTrue:
    case tkFalse: {
      // The token is still current here; its kind or value is read before Discard moves past it,
      // as in the literal cases below.
      const bool AValue = T->Kind == tkTrue;
      FTok->Discard();
      return New<TConstExpr>(FProg, At, FProg->TypBoolean, Variant(AValue));
    }
    case tkString: {
      Variant AValue = AnsiCell(T->Text);
      FTok->Discard();
      return New<TConstExpr>(FProg, At, FProg->TypString, AValue);
    }
    case tkInteger: {
      const int32_t AValue = T->IntValue;
      FTok->Discard();
      return New<TConstExpr>(FProg, At, FProg->TypInteger, Variant(AValue));
    }
    case tkFloat: {
      const double AValue = T->FloatValue;
      FTok->Discard();
      return New<TConstExpr>(FProg, At, FProg->TypFloat, Variant(AValue));
    }
    default:
      Error("Expression expected");
  }
}

// Resolves a name, builds its node and parses what follows. With IsWrite true, the write forms
// consume `:=` and their value; for plain data the `:=` is left to the caller.
TExpr* TvsCompiler::ParseName(bool IsWrite) {
  if (Peek(tkInherited)) {
    FTok->Discard();
    return ParseDesignatorTail(ParseInherited(IsWrite), IsWrite);
  }
  const TScriptPos APos = HotPos();
  std::string AName = ExpectName();
  TSymbol* Sym = FindSymbol(AName);
  if (auto* AUnit = SymCast<TUnitSymbol>(Sym)) {
    Expect(tkDot, "Dot \".\" expected");
    AName = ExpectName();
    // After a unit name the search stays inside that unit's own table, so a name that merely
    // exists elsewhere is not found through the prefix.
    Sym = AUnit->Table->FindLocal(AName);
  }
  // Placed after the unit step so that it covers a failed lookup in either table.
  if (!Sym) Error(Format("Unknown name \"%s\"", AName.c_str()));
  TExpr* AResult = nullptr;
  if (auto* AData = SymCast<TDataSymbol>(Sym)) {
    AResult = MakeVarExpr(FProg, APos, AData);
  } else if (auto* Constant = SymCast<TConstSymbol>(Sym)) {
    // A named constant is copied into the tree by value, so nothing looks up the symbol at run
    // time.
    AResult = New<TConstExpr>(FProg, APos, Constant->Typ, Constant->Data);
  } else if (auto* Ext = SymCast<TExternalVarSymbol>(Sym)) {
    AResult = ParseExternalVar(Ext, IsWrite, APos);
  } else if (auto* Cls = SymCast<TClassSymbol>(UnaliasType(Sym)); Cls && Sym->IsType()) {
    // A parenthesis makes the class name a cast; without one the name stands for the class itself.
    if (Accept(tkOpenParen)) {
      TExpr* E = ParseExpr();
      Expect(tkCloseParen, "\")\" expected.");
      E->Typ = Cls;  // a cast: no conversion, no check
      AResult = E;
    } else {
      // The node has the class's reference type and the class name as its value, so a following
      // `.Create` takes the class reference branch of ParseDesignatorTail.
      AResult = New<TConstExpr>(FProg, APos, Cls->ClassOfSymbol.get(), AnsiCell(Cls->Name));
    }
  } else if (auto* Field = SymCast<TFieldSymbol>(Sym)) {
    // A field named without an object belongs to the current Self.
    AResult = New<TFieldExpr>(FProg, APos, Field->Typ, Field, SelfExpr(APos));
  } else if (auto* Prop = SymCast<TPropertySymbol>(Sym)) {
    // The null base says that no object was written before the property.
    AResult = ParsePropertyAccess(nullptr, Prop, IsWrite);
  } else if (auto* Meth = SymCast<TMethodSymbol>(Sym)) {
    TDataExpr* ASelf = SelfExpr(APos);
    // Self is a class reference inside class methods, and its type then makes this a call on the
    // class. IsWrite also serves as the flag for a call standing as an instruction.
    TFuncExpr* ACall = MakeMethodCall(
        Meth, ASelf, {.OnClass = SymCast<TClassOfSymbol>(ASelf->Typ) != nullptr, .IsInstruction = IsWrite}, APos);
    ParseArgs(tkOpenParen, tkCloseParen, [ACall](TExpr* Arg) { ACall->AddArg(Arg); });
    AResult = FinishCall(ACall);
  } else if (auto* AFunc = SymCast<TFuncSymbol>(Sym)) {
    auto* ACall = New<TFuncExpr>(FProg, APos, IsWrite, AFunc);
    ParseArgs(tkOpenParen, tkCloseParen, [ACall](TExpr* Arg) { ACall->AddArg(Arg); });
    AResult = FinishCall(ACall);
  } else if (Sym == FProg->TypFloat || Sym == FProg->TypDateTime) {
    // Float and DateTime are the non-class type names that work as conversions, written
    // `Float(x)`; Integer, for example, ends in the error below.
    Expect(tkOpenParen, "\"(\" expected.");
    TExpr* E = ParseExpr();
    Expect(tkCloseParen, "\")\" expected.");
    if (Sym == FProg->TypFloat)
      AResult = New<TFloatExpr>(FProg, APos, E);
    else
      AResult = New<TDateTimeExpr>(FProg, APos, E);
  } else {
    Error(Format("Unknown type \"%s\"", Sym->GetCaption().c_str()));
  }
  return ParseDesignatorTail(AResult, IsWrite);
}

// An external variable has no storage the script reaches directly: reading becomes a call of
// ReadFunc, and `X := v` a call of WriteFunc with v as its argument. A missing function makes that
// direction an error.
TExpr* TvsCompiler::ParseExternalVar(TExternalVarSymbol* Sym, bool IsWrite, const TScriptPos& APos) {
  if (IsWrite && Peek(tkAssign)) {
    FTok->Discard();
    if (!Sym->WriteFunc) Error("Can't assign a value to the left-side argument!");
    auto* ACall = New<TFuncExpr>(FProg, APos, true, Sym->WriteFunc);
    ACall->AddArg(ParseExpr());
    return FinishCall(ACall);
  }
  // An instruction that starts with the variable but has no `:=` makes sense only if a member
  // follows, as in `X.Run`, so the type must be a class or class reference.
  if (IsWrite && !SymCast<TClassSymbol>(Sym->Typ) && !SymCast<TClassOfSymbol>(Sym->Typ)) Error("\":=\" expected");
  if (!Sym->ReadFunc) Error("Can't read a write only property!");
  auto* ACall = New<TFuncExpr>(FProg, APos, false, Sym->ReadFunc);
  return FinishCall(ACall);
}

// Each round consumes one `.name` or one bracket and replaces AExpr by the result, so `a.b[1].c`
// takes three rounds. The type of the expression so far decides what the next piece may be.
TExpr* TvsCompiler::ParseDesignatorTail(TExpr* AExpr, bool IsWrite) {
  for (;;) {
    if (Peek(tkDot)) {
      FTok->Discard();
      const std::string AName = ExpectName();
      const TScriptPos APos = HotPos();
      TSymbol* ATyp = AExpr->Typ;
      if (auto* Sa = SymCast<TArraySymbol>(ATyp)) {
        // A constructor's own type gets its bounds only where it is used;
        // here its elements count.
        auto* Ctor = dynamic_cast<TStaticArrayExpr*>(AExpr);
        // These are settled at compile time: a low bound of 3 with 4 elements gives high = 3 + 4 -
        // 1 = 6. The array expression itself is not part of the resulting constant.
        const int Low = Ctor ? 0 : Sa->LowBound;
        const int ACount = Ctor ? Ctor->IndexExprs.Count() : Sa->ElementCount();
        int AValue;
        if (SameText(AName, "low"))
          AValue = Low;
        else if (SameText(AName, "high"))
          AValue = Low + ACount - 1;
        else if (SameText(AName, "length"))
          AValue = ACount;
        else
          Error(Format("Field/method \"%s\" not found!", AName.c_str()));
        AExpr = New<TConstExpr>(FProg, APos, FProg->TypInteger, Variant(AValue));
      } else if (SymCast<TDynamicArraySymbol>(ATyp)) {
        // Low is a constant, but high and length depend on the run-time size and therefore need a
        // data expression to measure.
        auto* AData = dynamic_cast<TDataExpr*>(AExpr);
        if (SameText(AName, "low")) {
          AExpr = New<TConstExpr>(FProg, APos, FProg->TypInteger, Variant(0));
        } else if (SameText(AName, "high") && AData) {
          // High is built as length minus 1 and evaluated at run time, so an empty array gives -1.
          auto* ALength = New<TArrayLengthExpr>(FProg, APos, AData);
          AExpr =
              Checked(New<TSubExpr>(FProg, APos, ALength, New<TConstExpr>(FProg, APos, FProg->TypInteger, Variant(1))));
        } else if (SameText(AName, "length") && AData) {
          AExpr = New<TArrayLengthExpr>(FProg, APos, AData);
        } else {
          Error(Format("Field/method \"%s\" not found!", AName.c_str()));
        }
      } else if (auto* ARec = SymCast<TRecordSymbol>(ATyp)) {
        auto* AMember = SymCast<TMemberSymbol>(ARec->Members->FindLocal(AName));
        if (!AMember) Error(Format("There's no member with name \"%s\"!", AName.c_str()));
        auto* AData = dynamic_cast<TDataExpr*>(AExpr);
        if (!AData) Error("Neither a record nor an object!");
        // No new node is made: the existing one is moved and retyped. For `r.b.c` with member
        // offsets 2 and 1 it ends up 3 further on, with the type of c.
        AData->IncOffset(AMember->Offset);
        AData->Typ = AMember->Typ;
      } else if (auto* Cls = SymCast<TClassSymbol>(ATyp)) {
        TSymbol* AMember = Cls->Members->FindSymbol(AName);
        if (auto* Meth = SymCast<TMethodSymbol>(AMember)) {
          TFuncExpr* ACall = MakeMethodCall(Meth, AExpr, {.OnClass = false, .IsInstruction = IsWrite}, APos);
          ParseArgs(tkOpenParen, tkCloseParen, [ACall](TExpr* Arg) { ACall->AddArg(Arg); });
          AExpr = FinishCall(ACall);
        } else if (auto* Field = SymCast<TFieldSymbol>(AMember)) {
          AExpr = New<TFieldExpr>(FProg, APos, Field->Typ, Field, AExpr);
        } else if (auto* Prop = SymCast<TPropertySymbol>(AMember)) {
          AExpr = ParsePropertyAccess(AExpr, Prop, IsWrite);
        } else {
          Error(Format("There's no member with name \"%s\"!", AName.c_str()));
        }
      } else if (auto* ARef = SymCast<TClassOfSymbol>(ATyp)) {
        // A class reference may have no class attached; the null member then falls through to the
        // error below.
        TSymbol* AMember = ARef->Class() ? ARef->Class()->Members->FindSymbol(AName) : nullptr;
        if (auto* Meth = SymCast<TMethodSymbol>(AMember)) {
          // There is no object behind a class reference, so destructors and ordinary methods are
          // refused; constructors and class methods pass.
          if (Meth->Kind == fkDestructor ||
              ((Meth->Kind == fkFunction || Meth->Kind == fkProcedure) && !Meth->IsClassMethod))
            Error("Classmethod or constructor expected");
          TFuncExpr* ACall = MakeMethodCall(Meth, AExpr, {.OnClass = true, .IsInstruction = IsWrite}, APos);
          ParseArgs(tkOpenParen, tkCloseParen, [ACall](TExpr* Arg) { ACall->AddArg(Arg); });
          AExpr = FinishCall(ACall);
        } else if (auto* Prop = SymCast<TPropertySymbol>(AMember)) {
          AExpr = ParsePropertyAccess(AExpr, Prop, IsWrite);
        } else {
          Error("Classmethod or constructor expected");
        }
      } else if (auto* AConnector = SymCast<TConnectorSymbol>(ATyp)) {
        AExpr = ParseConnectorMember(AName, AExpr, IsWrite, AConnector);
      } else {
        Error("Neither a record nor an object!");
      }
      continue;
    }
    if (Peek(tkOpenBracket)) {
      TSymbol* ATyp = AExpr->Typ;
      if (auto* Cls = SymCast<TClassSymbol>(ATyp)) {
        TPropertySymbol* Prop = FindDefaultProperty(Cls);
        if (!Prop) Error(Format("Class \"%s\" has no default property", Cls->Name.c_str()));
        // The `[` is still unread, so ParsePropertyAccess can read the index as the property's own
        // argument list.
        AExpr = ParsePropertyAccess(AExpr, Prop, IsWrite);
      } else if (SymCast<TCustomArraySymbol>(ATyp) && !SymCast<TStaticArraySymbol>(ATyp)) {
        auto* AData = dynamic_cast<TDataExpr*>(AExpr);
        if (!AData) Error("Not an array!");
        // A list such as `a[1, 2]` puts its indexes on one node, while `a[1][2]` comes round the
        // loop again and wraps the first node in a second.
        auto* Arr = New<TArrayExpr>(FProg, HotPos(), AData);
        ParseArgs(tkOpenBracket, tkCloseBracket, [Arr](TExpr* AIndex) { Arr->AddIndex(AIndex); });
        AExpr = Arr;
      } else {
        // What is neither a class nor an indexable array is treated as a string, and the type
        // check of the node has the last word. ParseStringIndex expects the bracket to be gone.
        FTok->Discard();
        AExpr = ParseStringIndex(AExpr, IsWrite);
      }
      continue;
    }
    // Calls have already taken their arguments, so a parenthesis left over follows something that
    // cannot be called.
    if (Peek(tkOpenParen)) Error("Not a method!");
    return AExpr;
  }
}

// Starts just after the `[`. In an instruction, `s[i] := v` becomes a single node that holds
// target, index and value; otherwise the result is a read of one character.
TExpr* TvsCompiler::ParseStringIndex(TExpr* AExpr, bool IsWrite) {
  const TScriptPos APos = HotPos();
  TExpr* AIndex = ParseExpr();
  Expect(tkCloseBracket, "\"]\" expected");
  const bool Assigned = Accept(tkAssign);
  if (Assigned && IsWrite) {
    // The changed string has to be stored back, so the base must be writable data and not, say, a
    // literal.
    auto* Target = dynamic_cast<TDataExpr*>(AExpr);
    if (!Target || !Target->IsWritable) Error("Can't assign a value to the left-side argument!");
    TExpr* AValue = ParseExpr();
    return Checked(New<TStringArraySetExpr>(FProg, APos, Target, AIndex, AValue));
  }
  return Checked(New<TStringArrayOpExpr>(FProg, APos, AExpr, AIndex));
}

// The syntax after the name decides between call, read and write, and AssignConnectorSym then asks
// the connector type whether it has such a member; false becomes a compile error at the name.
TExpr* TvsCompiler::ParseConnectorMember(const std::string& AName, TExpr* ABase, bool IsWrite,
                                         TConnectorSymbol* AConnectorType) {
  const TScriptPos APos = HotPos();
  // The empty caption keeps the message below usable when there is no connector type to ask.
  const std::string ACaption = AConnectorType->ConnectorType ? AConnectorType->ConnectorType->GetCaption() : "";
  if (!AConnectorType->ConnectorType)
    ErrorAt(APos, Format("Member \"%s\" not found in connector \"%s\"", AName.c_str(), ACaption.c_str()));
  if (Peek(tkOpenParen)) {
    auto* ACall = New<TConnectorCallExpr>(FProg, APos, AName, ABase, IsWrite);
    ParseArgs(tkOpenParen, tkCloseParen, [ACall](TExpr* Arg) { ACall->AddArg(Arg); });
    if (!ACall->AssignConnectorSym(AConnectorType))
      ErrorAt(APos, Format("Method \"%s\" not found in connector \"%s\"", AName.c_str(), ACaption.c_str()));
    return ACall;
  }
  if (!IsWrite) {
    auto* ARead = New<TConnectorReadExpr>(FProg, APos, AName, ABase);
    if (!ARead->AssignConnectorSym(AConnectorType))
      ErrorAt(APos, Format("Member \"%s\" not found in connector \"%s\"", AName.c_str(), ACaption.c_str()));
    return ARead;
  }
  if (Accept(tkAssign)) {
    TExpr* AValue = ParseExpr();
    auto* AWrite = New<TConnectorWriteExpr>(FProg, APos, AName, ABase, AValue);
    if (!AWrite->AssignConnectorSym(AConnectorType))
      ErrorAt(APos, Format("Member \"%s\" not found in connector \"%s\"", AName.c_str(), ACaption.c_str()));
    return AWrite;
  }
  // A bare member at the start of an instruction is ambiguous. Reading is tried first, so that a
  // longer chain such as `c.Items.Clear` can go on from the value; if that fails, it is taken as a
  // call without parentheses.
  auto* ARead = New<TConnectorReadExpr>(FProg, APos, AName, ABase);
  if (ARead->AssignConnectorSym(AConnectorType)) return ARead;
  auto* ACall = New<TConnectorCallExpr>(FProg, APos, AName, ABase, IsWrite);
  if (ACall->AssignConnectorSym(AConnectorType)) return ACall;
  ErrorAt(APos, Format("Member \"%s\" not found in connector \"%s\"", AName.c_str(), ACaption.c_str()));
}

}  // namespace vindral
