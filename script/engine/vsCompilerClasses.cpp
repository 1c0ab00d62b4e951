// Classes: fields, methods (static, virtual, abstract, overriding, class
// methods, constructors, destructors), properties (plain, indexed, default),
// method implementations, inherited calls and class references.

#include "script/engine/vsCompiler.h"
#include "script/engine/vsExprsCalls.h"
#include "script/engine/vsExprsProcedure.h"

namespace vindral {

namespace {
// Section words end a run of methods and properties. ParseClassType accepts them but records no
// visibility for the members that follow.
bool IsSection(TTokenKind K) {
  return K == tkPrivate || K == tkProtected || K == tkPublic || K == tkPublished;
}
}  // namespace

// Reads what follows the word CLASS: "of" and a class name, a bare ";" for a forward declaration,
// or a body. ATypeName is empty when the type stands directly at a variable, field or parameter.
// Who owns the result depends on the case: a new named class is already in the symbol table, an
// unnamed one is in the table's owned list, and a completed forward class is the symbol that was
// declared before.
TSymbol* TvsCompiler::ParseClassType(const std::string& ATypeName) {
  if (Accept(tkOf)) {
    const std::string AName = ExpectName();
    TSymbol* Sym = FindSymbol(AName);
    if (!Sym) Error(Format("Class \"%s\" not found", AName.c_str()));
    // An alias of a class is accepted too, because the name is resolved to the real type first.
    auto* Cls = SymCast<TClassSymbol>(UnaliasType(Sym));
    if (!Cls) Error(Format("\"%s\" is not a class", AName.c_str()));
    if (!ATypeName.empty()) return new TClassOfSymbol(ATypeName, Cls);
    // An unnamed "class of X" uses the reference type that X itself owns, so no new symbol is
    // needed.
    return Cls->ClassOfSymbol.get();
  }
  TSymbol* Existing = ATypeName.empty() ? nullptr : FindSymbol(ATypeName);
  TClassSymbol* Cls = nullptr;
  std::unique_ptr<TClassSymbol> Created;
  if (Existing) {
    auto* ExistingClass = SymCast<TClassSymbol>(Existing);
    if (!ExistingClass) Error(Format("Name \"%s\" already exists", Existing->GetCaption().c_str()));
    // A forward class of another routine level stays that level's: its
    // methods would address the variables of the wrong frames.
    const auto AOwner = FForwardClasses.find(ExistingClass);
    // Completes the forward class only if this level declared it, or if the script didn't declare
    // it at all and so has no entry. In the other cases Cls stays null and a new class is made.
    if (ExistingClass->IsForward && (AOwner == FForwardClasses.end() || AOwner->second == FProg)) Cls = ExistingClass;
  }
  if (!Cls) {
    Created = std::make_unique<TClassSymbol>(ATypeName);
    Cls = Created.get();
  }
  if (Peek(tkSemicolon)) {
    // Nothing was created, so Cls is the earlier forward class, and a second forward declaration
    // of it is an error.
    if (!Created) Error("There is already a forward declaration of this class!");
    // Only a type declaration can complete a forward class later: one met
    // as the type of a variable, field or parameter has no name to be
    // completed by, and no table would own it.
    if (ATypeName.empty()) Error("Forward declaration of a class is only allowed in a type declaration");
    Cls->IsForward = true;
    // Remembers the routine level, which the test above compares when the body turns up.
    FForwardClasses[Cls] = FProg;
    return Created.release();
  }
  Cls->IsForward = false;
  // A new named class is visible from its own body, so that its members can
  // name it (a list node with a field of its own class).
  if (Created && !ATypeName.empty()) {
    CheckNewName(ATypeName);
    FProg->Table->AddSymbol(Created.get());
  }
  // From here the table refers to the class while Created still owns it. Ownership is given up
  // only after the body has been read without an error.
  try {
    TClassSymbol* AParent = FProg->TypObject;
    if (Accept(tkOpenParen)) {
      const std::string ParentName = ExpectName();
      auto* P = SymCast<TClassSymbol>(UnaliasType(FindSymbol(ParentName)));
      // A null P covers both an unknown name and one that is no class. The comparison with Cls is
      // needed because the class is already visible and could name itself as its ancestor.
      if (!P || P == Cls) Error(Format("\"%s\" is not a class", ParentName.c_str()));
      if (P->IsForward) Error(Format("Class \"%s\" not fully implemented.", ParentName.c_str()));
      Expect(tkCloseParen, "\")\" expected.");
      AParent = P;
    }
    // Has to come before the members are read: the checks for existing names, overriding and
    // property accessors look into the ancestors through Cls->Members.
    if (AParent) Cls->InheritFrom(AParent);
    // Each round reads one section: fields first, then methods and properties. A field that
    // follows a method therefore needs a section word in between, as in "procedure P; public X:
    // Integer;".
    for (;;) {
      while (Peek(tkName)) {
        const std::vector<std::string> Names = ParseNameList();
        if (!Accept(tkColon)) Error("Colon \":\" expected");
        TSymbol* ATyp = ParseType("");
        for (const std::string& AName : Names) {
          // Looks only at this class's own members, so a field may carry the name of an inherited
          // member. Methods and properties are checked against the ancestors as well.
          if (Cls->Members->FindLocal(AName)) Error(Format("Name \"%s\" already exists", AName.c_str()));
          Cls->AddField(new TFieldSymbol(AName, ATyp));
        }
        // Checked after each list of names, so large field types are refused as soon as an object
        // would exceed the limit of the program's stack.
        if (Cls->InstanceSize > FProg->Stack->MaxSize)
          Error(Format("Maximal data size exceeded (%d Variants)", FProg->Stack->MaxSize));
        // The last field may stand without a semicolon right before END.
        if (!Accept(tkSemicolon)) break;
      }
      while (!Peek(tkEnd)) {
        // At the end of the text K becomes tkNone, which ends in the error below instead of a
        // loop.
        TTokenKind K = FTok->HasMore() ? FTok->Current()->Kind : tkNone;
        if (K == tkFunction || K == tkProcedure || K == tkConstructor || K == tkDestructor) {
          FTok->Discard();
          const TFuncKind AKind = K == tkFunction      ? fkFunction
                                  : K == tkProcedure   ? fkProcedure
                                  : K == tkConstructor ? fkConstructor
                                                       : fkDestructor;
          // The method is added only after its header has been read, so the look-up in
          // ParseMethodDecl can't find the method itself.
          Cls->AddMethod(ParseMethodDecl(Cls, AKind, false));
        } else if (K == tkClass) {
          FTok->Discard();
          TFuncKind AKind;
          if (Accept(tkProcedure))
            AKind = fkProcedure;
          else if (Accept(tkFunction))
            AKind = fkFunction;
          else
            Error("PROCEDURE or FUNCTION expected");
          Cls->AddMethod(ParseMethodDecl(Cls, AKind, true));
        } else if (K == tkProperty) {
          FTok->Discard();
          // Held by a unique pointer until the DEFAULT part has been read, because an error there
          // would otherwise leak it.
          std::unique_ptr<TPropertySymbol> Prop(ParseProperty(Cls));
          auto* ARead = SymCast<TFuncSymbol>(Prop->ReadSym);
          auto* AWrite = SymCast<TFuncSymbol>(Prop->WriteSym);
          // The accessors show whether the property has an index: a reader takes at least the
          // index, a writer the index and the value. A writer with one parameter belongs to a
          // plain property, and DEFAULT isn't accepted after it.
          const bool ArrayProperty = (ARead && ARead->ParamCount() >= 1) || (AWrite && AWrite->ParamCount() >= 2);
          bool AIsDefault = false;
          if (ArrayProperty && Accept(tkDefault)) {
            Expect(tkSemicolon, "\";\" expected.");
            // Tests this class alone; a class may have its own default property beside an
            // inherited one, and FindDefaultProperty then finds the nearer one.
            if (Cls->DefaultProperty) Error(Format("Class \"%s\" already has a default property", Cls->Name.c_str()));
            AIsDefault = true;
          }
          TPropertySymbol* Added = Prop.release();
          Cls->AddProperty(Added);
          if (AIsDefault) Cls->DefaultProperty = Added;
        } else if (IsSection(K)) {
          break;
        } else {
          Error("Method or property declaration Expected");
        }
      }
      if (Accept(tkEnd)) break;
      // A section word starts another round of fields, methods and properties.
      if (Accept(tkPrivate) || Accept(tkProtected) || Accept(tkPublic) || Accept(tkPublished)) continue;
      Error("END expected");
    }
  } catch (...) {
    // The table must drop its pointer first, because Created frees the class while the exception
    // leaves this method.
    if (Created && !ATypeName.empty()) FProg->Table->Remove(Created.get());
    throw;
  }
  if (Created && !ATypeName.empty()) {
    // Notes that the class is in the table already, unlike the other symbols returned from here.
    FClassAddedEarly = true;
    return Created.release();
  }
  if (Created) {
    // Without a name the class can't be found by look-up, so the table only takes ownership of it.
    FProg->Table->AddToOwnedList(Created.get());
    return Created.release();
  }
  return Cls;
}

// Reads a method's header and its directives inside a class body. The result isn't in the class
// yet; the caller adds it and thereby takes it over.
TMethodSymbol* TvsCompiler::ParseMethodDecl(TClassSymbol* Cls, TFuncKind AKind, bool AIsClassMethod) {
  const std::string AName = ExpectName();
  const TScriptPos NamePos = HotPos();
  // Searches the ancestors too, so an inherited field or property also blocks the name. An
  // inherited method doesn't: the new one overlaps or overrides it.
  TSymbol* Existing = Cls->Members->FindSymbol(AName);
  if (SymCast<TFieldSymbol>(Existing)) Error(Format("There is already a field with name \"%s\"", AName.c_str()));
  if (SymCast<TPropertySymbol>(Existing)) Error(Format("There is already a property with name \"%s\"", AName.c_str()));
  auto* Inherited = SymCast<TMethodSymbol>(Existing);
  if (Inherited && Inherited->ClassSym == Cls)
    Error(Format("There is already a method with name \"%s\"", AName.c_str()));

  // The method's own variables lie one level below the routine that declares the class.
  // ParseMethodImplHeader checks against this level.
  auto Meth = std::make_unique<TMethodSymbol>(AName, AKind, Cls, AIsClassMethod, FProg->GetLevel() + 1);
  FProg->Stack->NextLevel(FProg->GetLevel());
  bool OverlapsVirtual = false;
  if (Inherited) {
    Meth->SetOverlap(Inherited);
    // Kept until the directives are read: OVERRIDE and REINTRODUCE clear it, and whatever remains
    // leads to the warning at the end.
    OverlapsVirtual = Inherited->IsVirtual;
  }
  ParseParams(Meth.get());
  if (AKind == fkFunction) {
    Expect(tkColon, "Function type expected");
    Meth->SetType(ParseType(""));
  }
  Expect(tkSemicolon, "\";\" expected.");
  if (Accept(tkVirtual)) {
    Meth->IsVirtual = true;
    // Looks two tokens ahead, since the semicolon after VIRTUAL either leads on to ABSTRACT or
    // closes the declaration. It is consumed here only in the first case.
    if (Peek(tkSemicolon) && FTok->PeekAfter(tkAbstract)) {
      FTok->Discard();
      Accept(tkAbstract);
      Meth->IsAbstract = true;
    }
    Expect(tkSemicolon, "\";\" expected.");
  } else if (Accept(tkOverride)) {
    if (!Inherited)
      ErrorAt(NamePos, Format("No method \"%s\" found in class: \"override\" not applicable", AName.c_str()));
    if (!Inherited->IsVirtual)
      ErrorAt(NamePos, Format("Inherited method \"%s\" isn't virtual. \"override\" not applicable", AName.c_str()));
    // An override must have the same kind, the same result type and the same number of parameters,
    // because a virtual call is checked against the inherited declaration. Parameter names may
    // differ.
    bool Matches = Inherited->ParamCount() == Meth->ParamCount() && Inherited->Kind == Meth->Kind &&
                   Inherited->IsClassMethod == Meth->IsClassMethod && Inherited->Typ == Meth->Typ;
    for (int I = 0; Matches && I < Meth->ParamCount(); ++I) {
      TSymbol* Mine = Meth->Param(I)->Typ;
      TSymbol* Theirs = Inherited->Param(I)->Typ;
      // Compatible types aren't enough: sizes must be equal, and both parameters must be by
      // reference or neither. "var X: Integer" therefore doesn't override "X: Integer".
      Matches = Mine && Theirs && Mine->IsCompatible(Theirs) && Mine->Size == Theirs->Size &&
                (SymCast<TVarParamSymbol>(Meth->Param(I)) != nullptr) ==
                    (SymCast<TVarParamSymbol>(Inherited->Param(I)) != nullptr);
    }
    if (!Matches) Error("Parameter list doesn't match the inherited method");
    Meth->SetOverride(Inherited);
    OverlapsVirtual = false;
    Expect(tkSemicolon, "\";\" expected.");
  } else if (Accept(tkReintroduce)) {
    // REINTRODUCE is accepted only where it has something to silence, which is a virtual method of
    // the same name in an ancestor.
    if (!OverlapsVirtual) ErrorAt(NamePos, Format("Method \"%s\" isn't overlapping a virtual method", AName.c_str()));
    OverlapsVirtual = false;
    Expect(tkSemicolon, "\";\" expected.");
  }
  // In Compile any message keeps the program from being prepared, so a script really has to write
  // OVERRIDE or REINTRODUCE. Declaring the method VIRTUAL again doesn't clear the warning.
  if (OverlapsVirtual) FMsgs->AddWarningAt(NamePos, Format("Method \"%s\" overlaps a virtual method", AName.c_str()));
  return Meth.release();
}

// Reads the rest of a header such as "TFoo.Bar(X: Integer);" from the dot on, and returns the
// method symbol made by the declaration. The header read here serves only for comparison.
TMethodSymbol* TvsCompiler::ParseMethodImplHeader(TClassSymbol* Cls, TFuncKind AKind, bool AIsClassMethod) {
  Expect(tkDot, "Dot \".\" expected");
  const std::string AName = ExpectName();
  const TScriptPos NamePos = HotPos();
  Peek(tkOpenParen);
  auto* Meth = SymCast<TMethodSymbol>(Cls->Members->FindSymbol(AName));
  if (!Meth) ErrorAt(NamePos, "Member is not a method");
  // The look-up also finds inherited methods, but those must be implemented under the name of
  // their own class.
  if (Meth->ClassSym != Cls)
    ErrorAt(NamePos, Format("\"%s\" is not a method of class \"%s\"", AName.c_str(), Cls->Name.c_str()));
  // Reported without stopping, so the rest of the header is still read and checked.
  if (Meth->IsAbstract)
    FMsgs->AddSyntaxError(NamePos, Format("\"%s.%s\" is declared abstract. No implementation allowed!",
                                          Cls->Name.c_str(), Meth->Name.c_str()));
  if (AIsClassMethod && !Meth->IsClassMethod) ErrorAt(NamePos, "Declaration shouldn't start with \"class\"!");
  if (!AIsClassMethod && Meth->IsClassMethod) ErrorAt(NamePos, "Declaration should start with CLASS!");
  // A second body would silently replace the first (or a host method's).
  if (Meth->Executable)
    ErrorAt(NamePos, Format("Method \"%s.%s\" is already implemented", Cls->Name.c_str(), Meth->Name.c_str()));
  // Compares the level given at the declaration with the one a declaration here would get. If
  // GetLevel() was 0 at the class, its methods have level 1; inside a routine of level 1 the test
  // would ask for 2 and fail.
  if (Meth->AddrGenerator.Level != FProg->GetLevel() + 1)
    ErrorAt(NamePos, Format("Method \"%s\" must be implemented beside the declaration of its class", AName.c_str()));
  auto Temp = std::make_unique<TFuncSymbol>(AName, AKind, FProg->GetLevel() + 1);
  if (Accept(tkSemicolon)) {
    // The short form leaves out parameters and result type, so those are not compared.
    CompareRoutineHeaders(Meth, Temp.get(), false);
  } else {
    ParseParams(Temp.get());
    if (AKind == fkFunction) {
      Expect(tkColon, "Function type expected");
      Temp->SetType(ParseType(""));
    }
    Expect(tkSemicolon, "\";\" expected.");
    CompareRoutineHeaders(Meth, Temp.get(), true);
  }
  return Meth;
}

// Reads a property after the word PROPERTY. Accessors are looked up at once, so they must be
// declared earlier in the class or in an ancestor. The caller owns the result and handles a
// following DEFAULT.
TPropertySymbol* TvsCompiler::ParseProperty(TClassSymbol* Cls) {
  const std::string AName = ExpectName();
  TSymbol* Existing = Cls->Members->FindSymbol(AName);
  if (Existing) {
    auto* Prop = SymCast<TPropertySymbol>(Existing);
    // A property of an ancestor may be declared again; any other member with that name, or a
    // property of this same class, is an error.
    if (!Prop || Prop->ClassSym == Cls) Error(Format("Name \"%s\" already exists", AName.c_str()));
  }
  // A scratch routine symbol, so that ParseParams can read the index list in brackets. Only its
  // parameter count and types are used, and it is gone when this method returns.
  TFuncSymbol AIndex("", fkProcedure, 1);
  if (Peek(tkOpenBracket)) ParseParams(&AIndex, tkOpenBracket, tkCloseBracket, "\"]\" expected");
  Expect(tkColon, "Colon \":\" expected");
  const std::string ATypeName = ExpectName();
  TSymbol* ATyp = UnaliasType(FindSymbol(ATypeName));
  if (!ATyp || !ATyp->IsType()) Error(Format("Type \"%s\" not found", ATypeName.c_str()));
  auto Prop = std::make_unique<TPropertySymbol>(AName, ATyp);
  const int IndexCount = AIndex.ParamCount();
  // Reads as many parameters of F as the property has indexes, so the parameter count has to be
  // checked before this is called, as both uses do. Types must be identical, not just compatible.
  const auto SameIndexTypes = [&](TFuncSymbol* F) {
    for (int I = 0; I < IndexCount; ++I)
      if (F->Param(I)->Typ != AIndex.Param(I)->Typ) return false;
    return true;
  };
  if (Accept(tkRead)) {
    const std::string ReadName = ExpectName();
    TSymbol* AMember = Cls->Members->FindSymbol(ReadName);
    // A property can't serve as the accessor of another one, neither for reading nor for writing.
    if (!AMember || SymCast<TPropertySymbol>(AMember))
      Error(Format("Field/method \"%s\" not found!", ReadName.c_str()));
    if (auto* F = SymCast<TFuncSymbol>(AMember)) {
      // The result type has to match as well, which also rules out a procedure as reader, since it
      // has no result of the property's type.
      if (F->ParamCount() != IndexCount || !SameIndexTypes(F) || F->Typ != ATyp)
        Error(Format("Field/method \"%s\" has an incompatible type", ReadName.c_str()));
    } else if (auto* Field = SymCast<TFieldSymbol>(AMember)) {
      // A field can't take an index, so an indexed property needs a function for reading.
      if (IndexCount > 0) Error("Function expected");
      if (Field->Typ != ATyp) Error(Format("Field/method \"%s\" has an incompatible type", ReadName.c_str()));
    } else {
      Error(Format("Field/method \"%s\" not found!", ReadName.c_str()));
    }
    Prop->ReadSym = AMember;
  }
  if (Accept(tkWrite)) {
    const std::string WriteName = ExpectName();
    TSymbol* AMember = Cls->Members->FindSymbol(WriteName);
    if (!AMember || SymCast<TPropertySymbol>(AMember))
      Error(Format("Field/method \"%s\" not found!", WriteName.c_str()));
    if (auto* F = SymCast<TFuncSymbol>(AMember)) {
      if (F->Kind != fkProcedure) Error("Procedure expected");
      // The writer takes the indexes first and the new value last. For "Items[I: Integer]: String"
      // that is "SetItem(I: Integer; V: String)", with IndexCount 1 and the value at Param(1).
      if (F->ParamCount() != IndexCount + 1)
        Error(Format("Method \"%s\" has a wrong number of arguments", WriteName.c_str()));
      if (!SameIndexTypes(F) || F->Param(IndexCount)->Typ != ATyp)
        Error(Format("Field/method \"%s\" has an incompatible type", WriteName.c_str()));
    } else if (auto* Field = SymCast<TFieldSymbol>(AMember)) {
      if (Field->Typ != ATyp) Error(Format("Field/method \"%s\" has an incompatible type", WriteName.c_str()));
    } else {
      Error(Format("Field/method \"%s\" not found!", WriteName.c_str()));
    }
    Prop->WriteSym = AMember;
  }
  // At least one accessor is required; with only one of them the property is read-only or
  // write-only, and ParsePropertyAccess refuses the other use.
  if (!Prop->ReadSym && !Prop->WriteSym) Error("Neither READ nor WRITE directive found");
  Expect(tkSemicolon, "\";\" expected.");
  return Prop.release();
}

// Walks from the class towards its ancestors, so the nearest default property wins. Null means
// that there is none; the guard bounds the walk at 1000 classes.
TPropertySymbol* TvsCompiler::FindDefaultProperty(TClassSymbol* Cls) {
  int Guard = 0;
  for (TClassSymbol* C = Cls; C && Guard < 1000; C = C->Parent, ++Guard)
    if (C->DefaultProperty) return C->DefaultProperty;
  return nullptr;
}

// Goes outward from the innermost routine. Returns null in the main program and in routines that
// aren't inside a method.
TMethodSymbol* TvsCompiler::CurrentMethod() {
  // The method whose body (or a routine nested in it) is being compiled.
  for (TProgram* P = FProg; P; P = P->Parent)
    if (auto* AProc = dynamic_cast<TProcedure*>(P))
      if (auto* Meth = SymCast<TMethodSymbol>(AProc->Func)) return Meth;
  return nullptr;
}

// Makes an expression for the Self of the surrounding method, which also works from a routine
// nested in that method. Outside a method the compile stops, so the result isn't null.
TDataExpr* TvsCompiler::SelfExpr(const TScriptPos& APos) {
  TMethodSymbol* Meth = CurrentMethod();
  if (!Meth) Error("Inherited only in methods allowed");
  return MakeVarExpr(FProg, APos, Meth->SelfSym);
}

// Handles "inherited Name", and INHERITED alone for the overridden method. Unlike SelfExpr it
// needs the current routine itself to be the method, so a routine nested in a method can't use it.
TExpr* TvsCompiler::ParseInherited(bool IsWrite) {
  const TScriptPos APos = HotPos();
  TMethodSymbol* Meth = nullptr;
  if (auto* AProc = dynamic_cast<TProcedure*>(FProg)) Meth = SymCast<TMethodSymbol>(AProc->Func);
  if (!Meth) Error("Inherited only in methods allowed");
  TClassSymbol* AParent = Meth->ClassSym->Parent;
  TSymbol* Sym = nullptr;
  std::string AName;
  if (Peek(tkName)) {
    AName = FTok->Current()->Text;
    FTok->Discard();
    // Starts the search at the parent, so a member of the same name in the current class is passed
    // over.
    Sym = AParent ? AParent->Members->FindSymbol(AName) : nullptr;
  } else {
    // Without a name the target is the method that this one overrides, so the short form is
    // accepted only in an override.
    if (!Meth->IsOverride) Error("Name expected after INHERITED!");
    AName = Meth->Name;
    Sym = Meth->ParentMeth;
  }
  if (!Sym) Error(Format("Method \"%s\" not found in ancestor class", AName.c_str()));
  TDataExpr* ASelf = MakeVarExpr(FProg, APos, Meth->SelfSym);
  // Self is given the ancestor's type, or the ancestor's class reference in a class method, so
  // that the call and any property access are checked against the ancestor.
  TSymbol* SelfType = Meth->IsClassMethod ? static_cast<TSymbol*>(AParent->ClassOfSymbol.get()) : AParent;
  ASelf->Typ = SelfType;
  if (auto* Target = SymCast<TMethodSymbol>(Sym)) {
    // A static call of the ancestor's method on this Self; an inherited
    // destructor runs the ancestor's code without freeing the object.
    TFuncExpr* ACall;
    if (Target->IsClassMethod)
      ACall = New<TClassMethodStaticExpr>(FProg, APos, IsWrite, Target, ASelf);
    else
      ACall = New<TMethodStaticExpr>(FProg, APos, IsWrite, Target, ASelf);
    // An inherited constructor call has the ancestor class as its type.
    if (Target->Kind == fkConstructor) ACall->Typ = AParent;
    // Arguments are taken only from the parentheses. INHERITED alone doesn't pass on the current
    // method's own parameters.
    ParseArgs(tkOpenParen, tkCloseParen, [ACall](TExpr* Arg) { ACall->AddArg(Arg); });
    return FinishCall(ACall);
  }
  if (auto* Prop = SymCast<TPropertySymbol>(Sym)) return ParsePropertyAccess(ASelf, Prop, IsWrite);
  Error("Name expected after INHERITED!");
}

// Turns a property access into a field access or a call of its accessor. ABase is the object or
// class reference before the dot; null means that the property was named alone inside a method and
// belongs to Self.
TExpr* TvsCompiler::ParsePropertyAccess(TExpr* ABase, TPropertySymbol* Prop, bool IsWrite) {
  const TScriptPos APos = HotPos();
  if (!ABase) ABase = SelfExpr(APos);
  std::vector<TExpr*> AArgs;
  // The index arguments are collected first, because only the token behind the brackets shows
  // whether the property is read or written.
  ParseArgs(tkOpenBracket, tkCloseBracket, [&AArgs](TExpr* Arg) { AArgs.push_back(Arg); });
  const bool OnClass = SymCast<TClassOfSymbol>(ABase->Typ) != nullptr;
  // IsWrite only permits an assignment. In a statement like "Obj.List.Add(1)" no ":=" follows
  // List, so the property is read.
  if (IsWrite && Peek(tkAssign)) {
    const TScriptPos AssignPos = HotPos();
    FTok->Discard();
    if (!Prop->WriteSym) Error("Can't set a value for a read-only property!");
    if (auto* Field = SymCast<TFieldSymbol>(Prop->WriteSym)) {
      if (!AArgs.empty()) Error("Member is not a method");
      if (OnClass) Error("Object reference needed to read/write an object field");
      TExpr* AValue = ParseExpr();
      // A property that writes to a field becomes an ordinary assignment to that field, with the
      // same checks as a direct one.
      return MakeAssign(New<TFieldExpr>(FProg, APos, Field->Typ, Field, ABase), AValue, AssignPos);
    }
    auto* Meth = static_cast<TMethodSymbol*>(Prop->WriteSym);
    // Through a class reference there is no object to work on, so the accessor has to be a class
    // method.
    if (OnClass && !Meth->IsClassMethod) Error("Write access of property should be a static method");
    TFuncExpr* ACall = MakeMethodCall(Meth, ABase, {.OnClass = OnClass, .IsInstruction = true}, APos);
    // Index arguments go before the value, in the order ParseProperty demands of a writer:
    // "Items[2] := 'a'" calls SetItem(2, 'a').
    for (TExpr* Arg : AArgs) ACall->AddArg(Arg);
    ACall->AddArg(ParseExpr());
    return FinishCall(ACall);
  }
  if (!Prop->ReadSym) Error("Can't read a write only property!");
  if (auto* Field = SymCast<TFieldSymbol>(Prop->ReadSym)) {
    if (!AArgs.empty()) Error("Member is not a method");
    // Reading a field needs an object, so a class reference as the base is refused.
    if (!SymCast<TClassSymbol>(ABase->Typ)) Error("Object reference needed to read/write an object field");
    return New<TFieldExpr>(FProg, APos, Field->Typ, Field, ABase);
  }
  auto* Meth = static_cast<TMethodSymbol*>(Prop->ReadSym);
  TFuncExpr* ACall = MakeMethodCall(Meth, ABase, {.OnClass = OnClass, .IsInstruction = false}, APos);
  for (TExpr* Arg : AArgs) ACall->AddArg(Arg);
  return FinishCall(ACall);
}

// Creates the call node for a method, without arguments. Callers add these with AddArg and then
// call FinishCall. The result isn't null, since both a failed and an empty creation stop the
// compile.
TFuncExpr* TvsCompiler::MakeMethodCall(TMethodSymbol* Meth, TExpr* ABase, const TMethodCallOptions& AOptions,
                                       const TScriptPos& APos) {
  TFuncExpr* ACall = nullptr;
  try {
    // The node comes from the root program's pool even inside a routine, while FProg remains the
    // program that the call belongs to.
    ACall = CreateMethodExpr(*FProg->Root->Pool, FProg, Meth, ABase,
                             AOptions.OnClass ? TRefKind::Class : TRefKind::Object, AOptions.IsInstruction, APos);
  } catch (const EScriptError&) {
    throw;
  } catch (const std::exception& E) {
    // Gives other exceptions a script position by turning them into a normal compile error; an
    // EScriptError has passed through above unchanged.
    Error(E.what());
  }
  if (!ACall) Error("Invalid Instruction - function or assignment expected");
  return ACall;
}

// The last step of building a call. It has to follow the last AddArg, because the type check looks
// at the complete argument list.
TFuncExpr* TvsCompiler::FinishCall(TFuncExpr* ACall) {
  ACall->TypeCheck();
  return ACall;
}

}  // namespace vindral
