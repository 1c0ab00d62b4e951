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

struct TCompilerNesting;

TExpr* TvsCompiler::Checked(TExpr* expr) {
  expr->TypeCheck();
  return expr;
}

void TvsCompiler::ParseArgs(TTokenKind open, TTokenKind close, const std::function<void(TExpr*)>& addArg) {
  if (!Peek(open)) return;
  tok_->Discard();
  if (Accept(close)) return;
  do addArg(ParseExpr());
  while (Accept(tkComma));
  Expect(close, "\")\" expected.");
}

TExpr* TvsCompiler::ParseExpr() {
  if (++nesting_ > 600) {
    --nesting_;
    Error("Statement or expression nested too deeply");
  }
  struct Leave {
    int& N;
    ~Leave() { --N; }
  } leave{nesting_};
  TExpr* left = ParseSimpleExpr();
  int chain = 0;
  for (;;) {
    uint8_t op;
    bool isIs = false;
    if (Peek(tkEqual)) op = TRelOpExpr::roEqual;
    else if (Peek(tkNotEqual)) op = TRelOpExpr::roNotEqual;
    else if (Peek(tkLess)) op = TRelOpExpr::roLess;
    else if (Peek(tkLessEqual)) op = TRelOpExpr::roLessEqual;
    else if (Peek(tkGreater)) op = TRelOpExpr::roGreater;
    else if (Peek(tkGreaterEqual)) op = TRelOpExpr::roGreaterEqual;
    else if (Peek(tkIs)) {
      op = 0;
      isIs = true;
    } else
      break;
    const TScriptPos pos = HotPos();
    tok_->Discard();
    if (++chain + nesting_ > 600) Error("Statement or expression nested too deeply");
    TExpr* right = ParseSimpleExpr();
    if (isIs)
      left = Checked(New<TIsOpExpr>(prog_, pos, left, right));
    else
      left = Checked(New<TRelOpExpr>(prog_, pos, left, right, op));
  }
  return left;
}

TExpr* TvsCompiler::ParseSimpleExpr() {
  TExpr* left = ParseTerm();
  int chain = 0;
  for (;;) {
    TTokenKind k;
    if (Peek(tkPlus)) k = tkPlus;
    else if (Peek(tkMinus)) k = tkMinus;
    else if (Peek(tkOr)) k = tkOr;
    else if (Peek(tkXor)) k = tkXor;
    else break;
    const TScriptPos pos = HotPos();
    tok_->Discard();
    // A long chain is a deep tree: bound it like nesting.
    if (++chain + nesting_ > 600) Error("Statement or expression nested too deeply");
    TExpr* right = ParseTerm();
    switch (k) {
      case tkPlus: left = Checked(New<TAddExpr>(prog_, pos, left, right)); break;
      case tkMinus: left = Checked(New<TSubExpr>(prog_, pos, left, right)); break;
      case tkOr: left = Checked(New<TOrExpr>(prog_, pos, left, right)); break;
      default: left = Checked(New<TXorExpr>(prog_, pos, left, right)); break;
    }
  }
  return left;
}

TExpr* TvsCompiler::ParseTerm() {
  TExpr* left = ParseFactor();
  int chain = 0;
  for (;;) {
    TTokenKind k;
    if (Peek(tkTimes)) k = tkTimes;
    else if (Peek(tkDivide)) k = tkDivide;
    else if (Peek(tkDiv)) k = tkDiv;
    else if (Peek(tkMod)) k = tkMod;
    else if (Peek(tkAnd)) k = tkAnd;
    else if (Peek(tkAs)) k = tkAs;
    else break;
    const TScriptPos pos = HotPos();
    tok_->Discard();
    if (++chain + nesting_ > 600) Error("Statement or expression nested too deeply");
    TExpr* right = ParseFactor();
    switch (k) {
      case tkTimes: left = Checked(New<TMultExpr>(prog_, pos, left, right)); break;
      case tkDivide: left = Checked(New<TDivideExpr>(prog_, pos, left, right)); break;
      case tkDiv: left = Checked(New<TDivExpr>(prog_, pos, left, right)); break;
      case tkMod: left = Checked(New<TModExpr>(prog_, pos, left, right)); break;
      case tkAnd: left = Checked(New<TAndExpr>(prog_, pos, left, right)); break;
      default: left = Checked(New<TAsOpExpr>(prog_, pos, left, right)); break;
    }
  }
  return left;
}

TExpr* TvsCompiler::ParseFactor() {
  if (++nesting_ > 600) {
    --nesting_;
    Error("Statement or expression nested too deeply");
  }
  struct Leave {
    int& N;
    ~Leave() { --N; }
  } leave{nesting_};
  if (!tok_->HasMore()) Error("Expression expected");
  TToken* t = tok_->Current();
  Peek(t->Kind);
  const TScriptPos at = HotPos();
  switch (t->Kind) {
    case tkPlus:
      tok_->Discard();
      return ParseFactor();
    case tkMinus: {
      tok_->Discard();
      TExpr* operand = ParseFactor();
      return Checked(New<TNegExpr>(prog_, at, operand));
    }
    case tkNot: {
      tok_->Discard();
      TExpr* operand = ParseFactor();
      return Checked(New<TNotExpr>(prog_, at, operand));
    }
    case tkOpenBracket: {
      auto* ctor = New<TStaticArrayExpr>(prog_, at, nullptr);
      ParseArgs(tkOpenBracket, tkCloseBracket, [ctor](TExpr* element) { ctor->AddIndex(element); });
      return ParseDesignatorTail(ctor, false);
    }
    case tkOpenParen: {
      tok_->Discard();
      TExpr* e = ParseExpr();
      Expect(tkCloseParen, "\")\" expected.");
      return e;
    }
    case tkNil:
      tok_->Discard();
      return New<TConstExpr>(prog_, at, prog_->TypNil, Variant(0));
    case tkName:
    case tkInherited:
      return ParseName(false);
    case tkTrue:
    case tkFalse: {
      const bool value = t->Kind == tkTrue;
      tok_->Discard();
      return New<TConstExpr>(prog_, at, prog_->TypBoolean, Variant(value));
    }
    case tkString: {
      Variant value = Variant::FromAnsi(t->Text);
      tok_->Discard();
      return New<TConstExpr>(prog_, at, prog_->TypString, value);
    }
    case tkInteger: {
      const int32_t value = t->IntValue;
      tok_->Discard();
      return New<TConstExpr>(prog_, at, prog_->TypInteger, Variant(value));
    }
    case tkFloat: {
      const double value = t->FloatValue;
      tok_->Discard();
      return New<TConstExpr>(prog_, at, prog_->TypFloat, Variant(value));
    }
    default:
      Error("Expression expected");
  }
}

TExpr* TvsCompiler::ParseName(bool isWrite) {
  if (Peek(tkInherited)) {
    tok_->Discard();
    return ParseDesignatorTail(ParseInherited(isWrite), isWrite);
  }
  const TScriptPos pos = HotPos();
  std::string name = ExpectName();
  TSymbol* sym = FindSymbol(name);
  if (auto* unit = dynamic_cast<TUnitSymbol*>(sym)) {
    Expect(tkDot, "Dot \".\" expected");
    name = ExpectName();
    sym = unit->Table->FindLocal(name);
  }
  if (!sym) Error(Format("Unknown name \"%s\"", name.c_str()));
  TExpr* result = nullptr;
  if (auto* data = dynamic_cast<TDataSymbol*>(sym)) {
    result = MakeVarExpr(prog_, pos, data);
  } else if (auto* constant = dynamic_cast<TConstSymbol*>(sym)) {
    result = New<TConstExpr>(prog_, pos, constant->Typ, constant->Data);
  } else if (auto* ext = dynamic_cast<TExternalVarSymbol*>(sym)) {
    result = ParseExternalVar(ext, isWrite, pos);
  } else if (auto* cls = dynamic_cast<TClassSymbol*>(UnaliasType(sym)); cls && sym->IsType()) {
    if (Accept(tkOpenParen)) {
      TExpr* e = ParseExpr();
      Expect(tkCloseParen, "\")\" expected.");
      e->Typ = cls;  // a cast: no conversion, no check
      result = e;
    } else {
      result = New<TConstExpr>(prog_, pos, cls->ClassOfSymbol.get(), Variant::FromAnsi(cls->Name));
    }
  } else if (auto* field = dynamic_cast<TFieldSymbol*>(sym)) {
    result = New<TFieldExpr>(prog_, pos, field->Typ, field, SelfExpr(pos));
  } else if (auto* prop = dynamic_cast<TPropertySymbol*>(sym)) {
    result = ParsePropertyAccess(nullptr, prop, isWrite);
  } else if (auto* meth = dynamic_cast<TMethodSymbol*>(sym)) {
    TDataExpr* self = SelfExpr(pos);
    TFuncExpr* call = MakeMethodCall(meth, self, dynamic_cast<TClassOfSymbol*>(self->Typ) != nullptr, isWrite, pos);
    ParseArgs(tkOpenParen, tkCloseParen, [call](TExpr* arg) { call->AddArg(arg); });
    result = FinishCall(call);
  } else if (auto* func = dynamic_cast<TFuncSymbol*>(sym)) {
    auto* call = New<TFuncExpr>(prog_, pos, isWrite, func);
    ParseArgs(tkOpenParen, tkCloseParen, [call](TExpr* arg) { call->AddArg(arg); });
    result = FinishCall(call);
  } else if (sym == prog_->TypFloat || sym == prog_->TypDateTime) {
    Expect(tkOpenParen, "\"(\" expected.");
    TExpr* e = ParseExpr();
    Expect(tkCloseParen, "\")\" expected.");
    if (sym == prog_->TypFloat)
      result = New<TFloatExpr>(prog_, pos, e);
    else
      result = New<TDateTimeExpr>(prog_, pos, e);
  } else {
    Error(Format("Unknown type \"%s\"", sym->GetCaption().c_str()));
  }
  return ParseDesignatorTail(result, isWrite);
}

TExpr* TvsCompiler::ParseExternalVar(TExternalVarSymbol* sym, bool isWrite, const TScriptPos& pos) {
  if (isWrite && Peek(tkAssign)) {
    tok_->Discard();
    if (!sym->WriteFunc) Error("Can't assign a value to the left-side argument!");
    auto* call = New<TFuncExpr>(prog_, pos, true, sym->WriteFunc);
    call->AddArg(ParseExpr());
    return FinishCall(call);
  }
  if (isWrite && !dynamic_cast<TClassSymbol*>(sym->Typ) && !dynamic_cast<TClassOfSymbol*>(sym->Typ))
    Error("\":=\" expected");
  if (!sym->ReadFunc) Error("Can't read a write only property!");
  auto* call = New<TFuncExpr>(prog_, pos, false, sym->ReadFunc);
  return FinishCall(call);
}

TExpr* TvsCompiler::ParseDesignatorTail(TExpr* expr, bool isWrite) {
  for (;;) {
    if (Peek(tkDot)) {
      tok_->Discard();
      const std::string name = ExpectName();
      const TScriptPos pos = HotPos();
      TSymbol* typ = expr->Typ;
      if (auto* sa = dynamic_cast<TArraySymbol*>(typ)) {
        // A constructor's own type gets its bounds only where it is used;
        // here its elements count.
        auto* ctor = dynamic_cast<TStaticArrayExpr*>(expr);
        const int low = ctor ? 0 : sa->LowBound;
        const int count = ctor ? ctor->IndexExprs.Count() : sa->ElementCount();
        int value;
        if (SameText(name, "low")) value = low;
        else if (SameText(name, "high")) value = low + count - 1;
        else if (SameText(name, "length")) value = count;
        else Error(Format("Field/method \"%s\" not found!", name.c_str()));
        expr = New<TConstExpr>(prog_, pos, prog_->TypInteger, Variant(value));
      } else if (dynamic_cast<TDynamicArraySymbol*>(typ)) {
        auto* data = dynamic_cast<TDataExpr*>(expr);
        if (SameText(name, "low")) {
          expr = New<TConstExpr>(prog_, pos, prog_->TypInteger, Variant(0));
        } else if (SameText(name, "high") && data) {
          auto* length = New<TArrayLengthExpr>(prog_, pos, data);
          expr = Checked(New<TSubExpr>(prog_, pos, length, New<TConstExpr>(prog_, pos, prog_->TypInteger, Variant(1))));
        } else if (SameText(name, "length") && data) {
          expr = New<TArrayLengthExpr>(prog_, pos, data);
        } else {
          Error(Format("Field/method \"%s\" not found!", name.c_str()));
        }
      } else if (auto* rec = dynamic_cast<TRecordSymbol*>(typ)) {
        auto* member = dynamic_cast<TMemberSymbol*>(rec->Members->FindLocal(name));
        if (!member) Error(Format("There's no member with name \"%s\"!", name.c_str()));
        auto* data = dynamic_cast<TDataExpr*>(expr);
        if (!data) Error("Neither a record nor an object!");
        data->IncOffset(member->Offset);
        data->Typ = member->Typ;
      } else if (auto* cls = dynamic_cast<TClassSymbol*>(typ)) {
        TSymbol* member = cls->Members->FindSymbol(name);
        if (auto* meth = dynamic_cast<TMethodSymbol*>(member)) {
          TFuncExpr* call = MakeMethodCall(meth, expr, false, isWrite, pos);
          ParseArgs(tkOpenParen, tkCloseParen, [call](TExpr* arg) { call->AddArg(arg); });
          expr = FinishCall(call);
        } else if (auto* field = dynamic_cast<TFieldSymbol*>(member)) {
          expr = New<TFieldExpr>(prog_, pos, field->Typ, field, expr);
        } else if (auto* prop = dynamic_cast<TPropertySymbol*>(member)) {
          expr = ParsePropertyAccess(expr, prop, isWrite);
        } else {
          Error(Format("There's no member with name \"%s\"!", name.c_str()));
        }
      } else if (auto* ref = dynamic_cast<TClassOfSymbol*>(typ)) {
        TSymbol* member = ref->Class() ? ref->Class()->Members->FindSymbol(name) : nullptr;
        if (auto* meth = dynamic_cast<TMethodSymbol*>(member)) {
          if (meth->Kind == fkDestructor || ((meth->Kind == fkFunction || meth->Kind == fkProcedure) && !meth->IsClassMethod))
            Error("Classmethod or constructor expected");
          TFuncExpr* call = MakeMethodCall(meth, expr, true, isWrite, pos);
          ParseArgs(tkOpenParen, tkCloseParen, [call](TExpr* arg) { call->AddArg(arg); });
          expr = FinishCall(call);
        } else if (auto* prop = dynamic_cast<TPropertySymbol*>(member)) {
          expr = ParsePropertyAccess(expr, prop, isWrite);
        } else {
          Error("Classmethod or constructor expected");
        }
      } else if (auto* connector = dynamic_cast<TConnectorSymbol*>(typ)) {
        expr = ParseConnectorMember(name, expr, isWrite, connector);
      } else {
        Error("Neither a record nor an object!");
      }
      continue;
    }
    if (Peek(tkOpenBracket)) {
      TSymbol* typ = expr->Typ;
      if (auto* cls = dynamic_cast<TClassSymbol*>(typ)) {
        TPropertySymbol* prop = FindDefaultProperty(cls);
        if (!prop) Error(Format("Class \"%s\" has no default property", cls->Name.c_str()));
        expr = ParsePropertyAccess(expr, prop, isWrite);
      } else if (dynamic_cast<TCustomArraySymbol*>(typ) && !dynamic_cast<TStaticArraySymbol*>(typ)) {
        auto* data = dynamic_cast<TDataExpr*>(expr);
        if (!data) Error("Not an array!");
        auto* arr = New<TArrayExpr>(prog_, HotPos(), data);
        ParseArgs(tkOpenBracket, tkCloseBracket, [arr](TExpr* index) { arr->AddIndex(index); });
        expr = arr;
      } else {
        tok_->Discard();
        expr = ParseStringIndex(expr, isWrite);
      }
      continue;
    }
    if (Peek(tkOpenParen)) Error("Not a method!");
    return expr;
  }
}

TExpr* TvsCompiler::ParseStringIndex(TExpr* expr, bool isWrite) {
  const TScriptPos pos = HotPos();
  TExpr* index = ParseExpr();
  Expect(tkCloseBracket, "\"]\" expected");
  const bool assigned = Accept(tkAssign);
  if (assigned && isWrite) {
    auto* target = dynamic_cast<TDataExpr*>(expr);
    if (!target || !target->IsWritable) Error("Can't assign a value to the left-side argument!");
    TExpr* value = ParseExpr();
    return Checked(New<TStringArraySetExpr>(prog_, pos, target, index, value));
  }
  return Checked(New<TStringArrayOpExpr>(prog_, pos, expr, index));
}

TExpr* TvsCompiler::ParseConnectorMember(const std::string& name, TExpr* base, bool isWrite,
                                         TConnectorSymbol* connectorType) {
  const TScriptPos pos = HotPos();
  const std::string caption = connectorType->ConnectorType ? connectorType->ConnectorType->GetCaption() : "";
  if (!connectorType->ConnectorType) ErrorAt(pos, Format("Member \"%s\" not found in connector \"%s\"", name.c_str(), caption.c_str()));
  if (Peek(tkOpenParen)) {
    auto* call = New<TConnectorCallExpr>(prog_, pos, name, base, isWrite);
    ParseArgs(tkOpenParen, tkCloseParen, [call](TExpr* arg) { call->AddArg(arg); });
    if (!call->AssignConnectorSym(connectorType))
      ErrorAt(pos, Format("Method \"%s\" not found in connector \"%s\"", name.c_str(), caption.c_str()));
    return call;
  }
  if (!isWrite) {
    auto* read = New<TConnectorReadExpr>(prog_, pos, name, base);
    if (!read->AssignConnectorSym(connectorType))
      ErrorAt(pos, Format("Member \"%s\" not found in connector \"%s\"", name.c_str(), caption.c_str()));
    return read;
  }
  if (Accept(tkAssign)) {
    TExpr* value = ParseExpr();
    auto* write = New<TConnectorWriteExpr>(prog_, pos, name, base, value);
    if (!write->AssignConnectorSym(connectorType))
      ErrorAt(pos, Format("Member \"%s\" not found in connector \"%s\"", name.c_str(), caption.c_str()));
    return write;
  }
  auto* read = New<TConnectorReadExpr>(prog_, pos, name, base);
  if (read->AssignConnectorSym(connectorType)) return read;
  auto* call = New<TConnectorCallExpr>(prog_, pos, name, base, isWrite);
  if (call->AssignConnectorSym(connectorType)) return call;
  ErrorAt(pos, Format("Member \"%s\" not found in connector \"%s\"", name.c_str(), caption.c_str()));
}

}  // namespace vindral
