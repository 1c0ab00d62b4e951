// Classes: fields, methods (static, virtual, abstract, overriding, class
// methods, constructors, destructors), properties (plain, indexed, default),
// method implementations, inherited calls and class references.

#include "script/engine/vsCompiler.h"
#include "script/engine/vsExprsCalls.h"
#include "script/engine/vsExprsProcedure.h"

namespace vindral {

namespace {
bool IsSection(TTokenKind k) { return k == tkPrivate || k == tkProtected || k == tkPublic || k == tkPublished; }
}  // namespace

TSymbol* TvsCompiler::ParseClassType(const std::string& typeName) {
  if (Accept(tkOf)) {
    const std::string name = ExpectName();
    TSymbol* sym = FindSymbol(name);
    if (!sym) Error(Format("Class \"%s\" not found", name.c_str()));
    auto* cls = dynamic_cast<TClassSymbol*>(UnaliasType(sym));
    if (!cls) Error(Format("\"%s\" is not a class", name.c_str()));
    if (!typeName.empty()) return new TClassOfSymbol(typeName, cls);
    return cls->ClassOfSymbol.get();
  }
  TSymbol* existing = typeName.empty() ? nullptr : FindSymbol(typeName);
  TClassSymbol* cls = nullptr;
  std::unique_ptr<TClassSymbol> created;
  if (existing) {
    auto* existingClass = dynamic_cast<TClassSymbol*>(existing);
    if (!existingClass) Error(Format("Name \"%s\" already exists", existing->GetCaption().c_str()));
    // A forward class of another routine level stays that level's: its
    // methods would address the variables of the wrong frames.
    const auto owner = forwardClasses_.find(existingClass);
    if (existingClass->IsForward && (owner == forwardClasses_.end() || owner->second == prog_)) cls = existingClass;
  }
  if (!cls) {
    created = std::make_unique<TClassSymbol>(typeName);
    cls = created.get();
  }
  if (Peek(tkSemicolon)) {
    if (!created) Error("There is already a forward declaration of this class!");
    cls->IsForward = true;
    forwardClasses_[cls] = prog_;
    return created.release();
  }
  cls->IsForward = false;
  // A new named class is visible from its own body, so that its members can
  // name it (a list node with a field of its own class).
  if (created && !typeName.empty()) {
    CheckNewName(typeName);
    prog_->Table->AddSymbol(created.get());
  }
  try {
    TClassSymbol* parent = prog_->TypObject;
    if (Accept(tkOpenParen)) {
      const std::string parentName = ExpectName();
      auto* p = dynamic_cast<TClassSymbol*>(UnaliasType(FindSymbol(parentName)));
      if (!p || p == cls) Error(Format("\"%s\" is not a class", parentName.c_str()));
      if (p->IsForward) Error(Format("Class \"%s\" not fully implemented.", parentName.c_str()));
      Expect(tkCloseParen, "\")\" expected.");
      parent = p;
    }
    if (parent) cls->InheritFrom(parent);
    for (;;) {
      while (Peek(tkName)) {
        const std::vector<std::string> names = ParseNameList();
        if (!Accept(tkColon)) Error("Colon \":\" expected");
        TSymbol* typ = ParseType("");
        for (const std::string& name : names) {
          if (cls->Members->FindLocal(name)) Error(Format("Name \"%s\" already exists", name.c_str()));
          cls->AddField(new TFieldSymbol(name, typ));
        }
        if (cls->InstanceSize > prog_->Stack->MaxSize)
          Error(Format("Maximal data size exceeded (%d Variants)", prog_->Stack->MaxSize));
        if (!Accept(tkSemicolon)) break;
      }
      while (!Peek(tkEnd)) {
        TTokenKind k = tok_->HasMore() ? tok_->Current()->Kind : tkNone;
        if (k == tkFunction || k == tkProcedure || k == tkConstructor || k == tkDestructor) {
          tok_->Discard();
          const TFuncKind kind = k == tkFunction ? fkFunction : k == tkProcedure ? fkProcedure
                                 : k == tkConstructor ? fkConstructor : fkDestructor;
          cls->AddMethod(ParseMethodDecl(cls, kind, false));
        } else if (k == tkClass) {
          tok_->Discard();
          TFuncKind kind;
          if (Accept(tkProcedure))
            kind = fkProcedure;
          else if (Accept(tkFunction))
            kind = fkFunction;
          else
            Error("PROCEDURE or FUNCTION expected");
          cls->AddMethod(ParseMethodDecl(cls, kind, true));
        } else if (k == tkProperty) {
          tok_->Discard();
          std::unique_ptr<TPropertySymbol> prop(ParseProperty(cls));
          auto* read = dynamic_cast<TFuncSymbol*>(prop->ReadSym);
          auto* write = dynamic_cast<TFuncSymbol*>(prop->WriteSym);
          const bool arrayProperty = (read && read->ParamCount() >= 1) || (write && write->ParamCount() >= 2);
          bool isDefault = false;
          if (arrayProperty && Accept(tkDefault)) {
            Expect(tkSemicolon, "\";\" expected.");
            if (cls->DefaultProperty) Error(Format("Class \"%s\" already has a default property", cls->Name.c_str()));
            isDefault = true;
          }
          TPropertySymbol* added = prop.release();
          cls->AddProperty(added);
          if (isDefault) cls->DefaultProperty = added;
        } else if (IsSection(k)) {
          break;
        } else {
          Error("Method or property declaration Expected");
        }
      }
      if (Accept(tkEnd)) break;
      if (Accept(tkPrivate) || Accept(tkProtected) || Accept(tkPublic) || Accept(tkPublished)) continue;
      Error("END expected");
    }
  } catch (...) {
    if (created && !typeName.empty()) prog_->Table->Remove(created.get());
    throw;
  }
  if (created && !typeName.empty()) {
    classAddedEarly_ = true;
    return created.release();
  }
  if (created) {
    prog_->Table->AddToOwnedList(created.get());
    return created.release();
  }
  return cls;
}

TMethodSymbol* TvsCompiler::ParseMethodDecl(TClassSymbol* cls, TFuncKind kind, bool isClassMethod) {
  const std::string name = ExpectName();
  const TScriptPos namePos = HotPos();
  TSymbol* existing = cls->Members->FindSymbol(name);
  if (dynamic_cast<TFieldSymbol*>(existing)) Error(Format("There is already a field with name \"%s\"", name.c_str()));
  if (dynamic_cast<TPropertySymbol*>(existing)) Error(Format("There is already a property with name \"%s\"", name.c_str()));
  auto* inherited = dynamic_cast<TMethodSymbol*>(existing);
  if (inherited && inherited->ClassSym == cls) Error(Format("There is already a method with name \"%s\"", name.c_str()));

  auto meth = std::make_unique<TMethodSymbol>(name, kind, cls, isClassMethod, prog_->GetLevel() + 1);
  prog_->Stack->NextLevel(prog_->GetLevel());
  bool overlapsVirtual = false;
  if (inherited) {
    meth->SetOverlap(inherited);
    overlapsVirtual = inherited->IsVirtual;
  }
  ParseParams(meth.get());
  if (kind == fkFunction) {
    Expect(tkColon, "Function type expected");
    meth->SetType(ParseType(""));
  }
  Expect(tkSemicolon, "\";\" expected.");
  if (Accept(tkVirtual)) {
    meth->IsVirtual = true;
    if (Peek(tkSemicolon) && tok_->PeekAfter(tkAbstract)) {
      tok_->Discard();
      Accept(tkAbstract);
      meth->IsAbstract = true;
    }
    Expect(tkSemicolon, "\";\" expected.");
  } else if (Accept(tkOverride)) {
    if (!inherited) ErrorAt(namePos, Format("No method \"%s\" found in class: \"override\" not applicable", name.c_str()));
    if (!inherited->IsVirtual)
      ErrorAt(namePos, Format("Inherited method \"%s\" isn't virtual. \"override\" not applicable", name.c_str()));
    bool matches = inherited->ParamCount() == meth->ParamCount() && inherited->Kind == meth->Kind &&
                   inherited->IsClassMethod == meth->IsClassMethod && inherited->Typ == meth->Typ;
    for (int i = 0; matches && i < meth->ParamCount(); ++i) {
      TSymbol* mine = meth->Param(i)->Typ;
      TSymbol* theirs = inherited->Param(i)->Typ;
      matches = mine && theirs && mine->IsCompatible(theirs) && mine->Size == theirs->Size &&
                (dynamic_cast<TVarParamSymbol*>(meth->Param(i)) != nullptr) ==
                    (dynamic_cast<TVarParamSymbol*>(inherited->Param(i)) != nullptr);
    }
    if (!matches) Error("Parameter list doesn't match the inherited method");
    meth->SetOverride(inherited);
    overlapsVirtual = false;
    Expect(tkSemicolon, "\";\" expected.");
  } else if (Accept(tkReintroduce)) {
    if (!overlapsVirtual) ErrorAt(namePos, Format("Method \"%s\" isn't overlapping a virtual method", name.c_str()));
    overlapsVirtual = false;
    Expect(tkSemicolon, "\";\" expected.");
  }
  if (overlapsVirtual) msgs_->AddWarningAt(namePos, Format("Method \"%s\" overlaps a virtual method", name.c_str()));
  return meth.release();
}

TMethodSymbol* TvsCompiler::ParseMethodImplHeader(TClassSymbol* cls, TFuncKind kind, bool isClassMethod) {
  Expect(tkDot, "Dot \".\" expected");
  const std::string name = ExpectName();
  const TScriptPos namePos = HotPos();
  Peek(tkOpenParen);
  auto* meth = dynamic_cast<TMethodSymbol*>(cls->Members->FindSymbol(name));
  if (!meth) ErrorAt(namePos, "Member is not a method");
  if (meth->ClassSym != cls)
    ErrorAt(namePos, Format("\"%s\" is not a method of class \"%s\"", name.c_str(), cls->Name.c_str()));
  if (meth->IsAbstract)
    msgs_->AddSyntaxError(namePos, Format("\"%s.%s\" is declared abstract. No implementation allowed!",
                                          cls->Name.c_str(), meth->Name.c_str()));
  if (isClassMethod && !meth->IsClassMethod) ErrorAt(namePos, "Declaration shouldn't start with \"class\"!");
  if (!isClassMethod && meth->IsClassMethod) ErrorAt(namePos, "Declaration should start with CLASS!");
  // A second body would silently replace the first (or a host method's).
  if (meth->Executable)
    ErrorAt(namePos, Format("Method \"%s.%s\" is already implemented", cls->Name.c_str(), meth->Name.c_str()));
  if (meth->AddrGenerator.Level != prog_->GetLevel() + 1)
    ErrorAt(namePos, Format("Method \"%s\" must be implemented beside the declaration of its class", name.c_str()));
  auto temp = std::make_unique<TFuncSymbol>(name, kind, prog_->GetLevel() + 1);
  if (Accept(tkSemicolon)) {
    CompareRoutineHeaders(meth, temp.get(), false);
  } else {
    ParseParams(temp.get());
    if (kind == fkFunction) {
      Expect(tkColon, "Function type expected");
      temp->SetType(ParseType(""));
    }
    Expect(tkSemicolon, "\";\" expected.");
    CompareRoutineHeaders(meth, temp.get(), true);
  }
  return meth;
}

TPropertySymbol* TvsCompiler::ParseProperty(TClassSymbol* cls) {
  const std::string name = ExpectName();
  TSymbol* existing = cls->Members->FindSymbol(name);
  if (existing) {
    auto* prop = dynamic_cast<TPropertySymbol*>(existing);
    if (!prop || prop->ClassSym == cls) Error(Format("Name \"%s\" already exists", name.c_str()));
  }
  TFuncSymbol index("", fkProcedure, 1);
  if (Peek(tkOpenBracket)) ParseParams(&index, tkOpenBracket, tkCloseBracket, "\"]\" expected");
  Expect(tkColon, "Colon \":\" expected");
  const std::string typeName = ExpectName();
  TSymbol* typ = UnaliasType(FindSymbol(typeName));
  if (!typ || !typ->IsType()) Error(Format("Type \"%s\" not found", typeName.c_str()));
  auto prop = std::make_unique<TPropertySymbol>(name, typ);
  const int indexCount = index.ParamCount();
  const auto sameIndexTypes = [&](TFuncSymbol* f) {
    for (int i = 0; i < indexCount; ++i)
      if (f->Param(i)->Typ != index.Param(i)->Typ) return false;
    return true;
  };
  if (Accept(tkRead)) {
    const std::string readName = ExpectName();
    TSymbol* member = cls->Members->FindSymbol(readName);
    if (!member || dynamic_cast<TPropertySymbol*>(member))
      Error(Format("Field/method \"%s\" not found!", readName.c_str()));
    if (auto* f = dynamic_cast<TFuncSymbol*>(member)) {
      if (f->ParamCount() != indexCount || !sameIndexTypes(f) || f->Typ != typ)
        Error(Format("Field/method \"%s\" has an incompatible type", readName.c_str()));
    } else if (auto* field = dynamic_cast<TFieldSymbol*>(member)) {
      if (indexCount > 0) Error("Function expected");
      if (field->Typ != typ) Error(Format("Field/method \"%s\" has an incompatible type", readName.c_str()));
    } else {
      Error(Format("Field/method \"%s\" not found!", readName.c_str()));
    }
    prop->ReadSym = member;
  }
  if (Accept(tkWrite)) {
    const std::string writeName = ExpectName();
    TSymbol* member = cls->Members->FindSymbol(writeName);
    if (!member || dynamic_cast<TPropertySymbol*>(member))
      Error(Format("Field/method \"%s\" not found!", writeName.c_str()));
    if (auto* f = dynamic_cast<TFuncSymbol*>(member)) {
      if (f->Kind != fkProcedure) Error("Procedure expected");
      if (f->ParamCount() != indexCount + 1)
        Error(Format("Method \"%s\" has a wrong number of arguments", writeName.c_str()));
      if (!sameIndexTypes(f) || f->Param(indexCount)->Typ != typ)
        Error(Format("Field/method \"%s\" has an incompatible type", writeName.c_str()));
    } else if (auto* field = dynamic_cast<TFieldSymbol*>(member)) {
      if (field->Typ != typ) Error(Format("Field/method \"%s\" has an incompatible type", writeName.c_str()));
    } else {
      Error(Format("Field/method \"%s\" not found!", writeName.c_str()));
    }
    prop->WriteSym = member;
  }
  if (!prop->ReadSym && !prop->WriteSym) Error("Neither READ nor WRITE directive found");
  Expect(tkSemicolon, "\";\" expected.");
  return prop.release();
}

TPropertySymbol* TvsCompiler::FindDefaultProperty(TClassSymbol* cls) {
  int guard = 0;
  for (TClassSymbol* c = cls; c && guard < 1000; c = c->Parent, ++guard)
    if (c->DefaultProperty) return c->DefaultProperty;
  return nullptr;
}

TMethodSymbol* TvsCompiler::CurrentMethod() {
  // The method whose body (or a routine nested in it) is being compiled.
  for (TProgram* p = prog_; p; p = p->Parent)
    if (auto* proc = dynamic_cast<TProcedure*>(p))
      if (auto* meth = dynamic_cast<TMethodSymbol*>(proc->Func)) return meth;
  return nullptr;
}

TDataExpr* TvsCompiler::SelfExpr(const TScriptPos& pos) {
  TMethodSymbol* meth = CurrentMethod();
  if (!meth) Error("Inherited only in methods allowed");
  return MakeVarExpr(prog_, pos, meth->SelfSym);
}

TExpr* TvsCompiler::ParseInherited(bool isWrite) {
  const TScriptPos pos = HotPos();
  TMethodSymbol* meth = nullptr;
  if (auto* proc = dynamic_cast<TProcedure*>(prog_)) meth = dynamic_cast<TMethodSymbol*>(proc->Func);
  if (!meth) Error("Inherited only in methods allowed");
  TClassSymbol* parent = meth->ClassSym->Parent;
  TSymbol* sym = nullptr;
  std::string name;
  if (Peek(tkName)) {
    name = tok_->Current()->Text;
    tok_->Discard();
    sym = parent ? parent->Members->FindSymbol(name) : nullptr;
  } else {
    if (!meth->IsOverride) Error("Name expected after INHERITED!");
    name = meth->Name;
    sym = meth->ParentMeth;
  }
  if (!sym) Error(Format("Method \"%s\" not found in ancestor class", name.c_str()));
  TDataExpr* self = MakeVarExpr(prog_, pos, meth->SelfSym);
  TSymbol* selfType = meth->IsClassMethod ? static_cast<TSymbol*>(parent->ClassOfSymbol.get()) : parent;
  self->Typ = selfType;
  if (auto* target = dynamic_cast<TMethodSymbol*>(sym)) {
    // A static call of the ancestor's method on this Self; an inherited
    // destructor runs the ancestor's code without freeing the object.
    TFuncExpr* call;
    if (target->IsClassMethod)
      call = New<TClassMethodStaticExpr>(prog_, pos, isWrite, target, self);
    else
      call = New<TMethodStaticExpr>(prog_, pos, isWrite, target, self);
    if (target->Kind == fkConstructor) call->Typ = parent;
    ParseArgs(tkOpenParen, tkCloseParen, [call](TExpr* arg) { call->AddArg(arg); });
    return FinishCall(call);
  }
  if (auto* prop = dynamic_cast<TPropertySymbol*>(sym)) return ParsePropertyAccess(self, prop, isWrite);
  Error("Name expected after INHERITED!");
}

TExpr* TvsCompiler::ParsePropertyAccess(TExpr* base, TPropertySymbol* prop, bool isWrite) {
  const TScriptPos pos = HotPos();
  if (!base) base = SelfExpr(pos);
  std::vector<TExpr*> args;
  ParseArgs(tkOpenBracket, tkCloseBracket, [&args](TExpr* arg) { args.push_back(arg); });
  const bool onClass = dynamic_cast<TClassOfSymbol*>(base->Typ) != nullptr;
  if (isWrite && Peek(tkAssign)) {
    const TScriptPos assignPos = HotPos();
    tok_->Discard();
    if (!prop->WriteSym) Error("Can't set a value for a read-only property!");
    if (auto* field = dynamic_cast<TFieldSymbol*>(prop->WriteSym)) {
      if (!args.empty()) Error("Member is not a method");
      if (onClass) Error("Object reference needed to read/write an object field");
      TExpr* value = ParseExpr();
      return MakeAssign(New<TFieldExpr>(prog_, pos, field->Typ, field, base), value, assignPos);
    }
    auto* meth = static_cast<TMethodSymbol*>(prop->WriteSym);
    if (onClass && !meth->IsClassMethod) Error("Write access of property should be a static method");
    TFuncExpr* call = MakeMethodCall(meth, base, onClass, true, pos);
    for (TExpr* arg : args) call->AddArg(arg);
    call->AddArg(ParseExpr());
    return FinishCall(call);
  }
  if (!prop->ReadSym) Error("Can't read a write only property!");
  if (auto* field = dynamic_cast<TFieldSymbol*>(prop->ReadSym)) {
    if (!args.empty()) Error("Member is not a method");
    if (!dynamic_cast<TClassSymbol*>(base->Typ)) Error("Object reference needed to read/write an object field");
    return New<TFieldExpr>(prog_, pos, field->Typ, field, base);
  }
  auto* meth = static_cast<TMethodSymbol*>(prop->ReadSym);
  TFuncExpr* call = MakeMethodCall(meth, base, onClass, false, pos);
  for (TExpr* arg : args) call->AddArg(arg);
  return FinishCall(call);
}

TFuncExpr* TvsCompiler::MakeMethodCall(TMethodSymbol* meth, TExpr* base, bool onClass, bool isInstruction,
                                       const TScriptPos& pos) {
  TFuncExpr* call = nullptr;
  try {
    call = CreateMethodExpr(*prog_->Root->Pool, prog_, meth, base, onClass ? TRefKind::Class : TRefKind::Object,
                            isInstruction, pos);
  } catch (const EScriptError&) {
    throw;
  } catch (const std::exception& e) {
    Error(e.what());
  }
  if (!call) Error("Invalid Instruction - function or assignment expected");
  return call;
}

TFuncExpr* TvsCompiler::FinishCall(TFuncExpr* call) {
  call->TypeCheck();
  return call;
}

}  // namespace vindral
