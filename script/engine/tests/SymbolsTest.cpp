// Symbols, types and symbol tables: look-up rules, compatibility, sizes,
// the builder of host methods and the texts symbols show.

#include <gtest/gtest.h>

#include <memory>

#include "script/engine/tests/ScriptTestSupport.h"
#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsCompiler.h"
#include "script/engine/vsSymbols.h"

namespace vindral {
namespace {

// Exercises the symbol layer directly: tests build tables, classes and routines by hand and
// compare what look-up, compatibility, size and text methods return; one compiles a script to get
// a complete class. Tests that need the built-in types take this fixture, whose fresh system table
// gives them types such as Integer and TObject and serves as parent table or type source. It is
// declared first in those tests, so it is destroyed after the local symbols that point into its
// table. Symbols passed to a table or class are not deleted by the test, while those removed or
// not added are.
struct SystemFixture {
  std::shared_ptr<TSymbolTable> System = BuildSystemTable();
  // Gives a plain pointer to a symbol that stays in System. Tests that need a class narrow it with
  // dynamic_cast, which gives null for a symbol of another kind.
  TSymbol* Type(const char* AName) { return System->FindSymbol(AName); }
};

}  // namespace

// Two symbols may share a name; adding the second raises no error and hides the first. The three
// spellings also show that letter case does not count. Both passes must agree, so the indexed
// look-up has to prefer the newest symbol just as the plain one does.
TEST(SymbolTable, TheLaterOfTwoSymbolsOfOneNameIsFound) {
  for (int Filler : {0, 20}) {  // a small table and one with its name index
    TSymbolTable ATable;
    // The names F0 to F19 cannot clash with Name, so they change the table's size and nothing
    // else.
    for (int I = 0; I < Filler; ++I) ATable.AddSymbol(new TSymbol("F" + std::to_string(I), nullptr));
    auto* First = new TSymbol("Name", nullptr);
    auto* Second = new TSymbol("NAME", nullptr);
    ATable.AddSymbol(First);
    ATable.AddSymbol(Second);
    EXPECT_EQ(ATable.FindLocal("name"), Second) << Filler;
    EXPECT_EQ(ATable.FindSymbol("Name"), Second) << Filler;
  }
}

// The cache ignores case too: the look-up of "x" stores an answer that "X" then gets. Code that
// adds a symbol whose name was already looked up keeps seeing the older one until a Remove, even
// of an unrelated symbol, clears the cache.
TEST(SymbolTable, CachedNamesKeepTheirSymbolUntilRemoveClearsTheCache) {
  TSymbolTable ATable;
  auto* First = new TSymbol("X", nullptr);
  ATable.AddSymbol(First);
  EXPECT_EQ(ATable.FindLocal("x"), First);
  auto* Second = new TSymbol("X", nullptr);
  ATable.AddSymbol(Second);
  EXPECT_EQ(ATable.FindLocal("X"), First);  // still the cached answer
  auto* Other = new TSymbol("Other", nullptr);
  ATable.AddSymbol(Other);
  // Remove returns the index the symbol had: the two X symbols hold 0 and 1, so Other is at 2. A
  // symbol that is not in the table gives -1.
  EXPECT_EQ(ATable.Remove(Other), 2);
  // Remove takes the symbol out without freeing it, so the caller has to delete it.
  delete Other;
  EXPECT_EQ(ATable.FindLocal("X"), Second);
  EXPECT_EQ(ATable.Remove(Other), -1);
}

// Names are compared byte by byte, with A to Z and a to z treated as equal and bytes above 127
// taken as they are.
TEST(SymbolTable, CaseFoldingCoversAsciiLettersOnly) {
  TSymbolTable ATable;
  auto* Ascii = new TSymbol("Counter", nullptr);
  auto* Umlaut = new TSymbol("\xC4nderung", nullptr);  // "Änderung" in Windows-1252
  ATable.AddSymbol(Ascii);
  ATable.AddSymbol(Umlaut);
  EXPECT_EQ(ATable.FindLocal("cOUNTER"), Ascii);
  // The first byte is the same C4 as in the stored name and only ASCII letters differ, so this
  // matches.
  EXPECT_EQ(ATable.FindLocal("\xC4NDERUNG"), Umlaut);
  EXPECT_EQ(ATable.FindLocal("\xE4nderung"), nullptr);  // "ä" is not folded to "Ä"
  // One letter short of "Counter": a prefix is not a match.
  EXPECT_EQ(ATable.FindLocal("Counte"), nullptr);
}

TEST(SymbolTable, SymbolsAreFoundThroughParentsAndDataSymbolsGetAddresses) {
  SystemFixture S;
  TAddrGenerator AFrame(1, true);
  TSymbolTable ATable(S.System.get(), &AFrame);
  auto* A = new TDataSymbol("a", S.Type("Integer"));
  auto* B = new TDataSymbol("b", S.Type("Integer"));
  // Each variable gets one slot before it is added, since adding it draws its address from AFrame.
  // Two variables of size 1 make the DataSize of 2 checked below.
  A->Size = B->Size = 1;
  ATable.AddSymbol(A);
  ATable.AddSymbol(B);
  // FindSymbol goes on to the parent table, while FindLocal stops at its own, so the same name
  // gives the type here and null on the next line.
  EXPECT_EQ(ATable.FindSymbol("Integer"), S.Type("Integer"));
  EXPECT_EQ(ATable.FindLocal("Integer"), nullptr);
  EXPECT_EQ(A->Level, 1);
  EXPECT_NE(A->StackAddr, B->StackAddr);
  EXPECT_EQ(AFrame.DataSize(), 2);
}

// The expected table is the diagonal plus the Variant row and column. Integer and Float do not
// accept each other in either direction, yet both accept a Variant and are accepted by one.
TEST(Types, CompatibilityOfBaseTypes) {
  SystemFixture S;
  const char* Names[] = {"Integer", "Float", "String", "Boolean", "DateTime", "Variant"};
  // Rows: the type asked; columns: the type offered.
  const bool Expected[6][6] = {
      {true, false, false, false, false, true},  //
      {false, true, false, false, false, true},  //
      {false, false, true, false, false, true},  //
      {false, false, false, true, false, true},  //
      {false, false, false, false, true, true},  //
      {true, true, true, true, true, true},
  };
  for (int R = 0; R < 6; ++R)
    for (int C = 0; C < 6; ++C)
      EXPECT_EQ(S.Type(Names[R])->IsCompatible(S.Type(Names[C])), Expected[R][C]) << Names[R] << " <- " << Names[C];
}

// The type asked accepts itself or a descendant, not an ancestor: TObject takes an Exception, but
// Exception refuses a TObject. Class references follow the same direction. Nil fits a class from
// both sides but not a plain value type.
TEST(Types, ClassesNilAndClassReferences) {
  SystemFixture S;
  auto* AObject = dynamic_cast<TClassSymbol*>(S.Type("TObject"));
  auto* Exception = dynamic_cast<TClassSymbol*>(S.Type("Exception"));
  ASSERT_NE(AObject, nullptr);
  ASSERT_NE(Exception, nullptr);
  TNilSymbol Nil;
  EXPECT_TRUE(AObject->IsCompatible(Exception));
  EXPECT_FALSE(Exception->IsCompatible(AObject));
  EXPECT_TRUE(Exception->IsCompatible(&Nil));
  EXPECT_TRUE(Nil.IsCompatible(Exception));
  EXPECT_TRUE(Nil.IsCompatible(&Nil));
  EXPECT_FALSE(Nil.IsCompatible(S.Type("Integer")));
  EXPECT_TRUE(AObject->ClassOfSymbol->IsCompatible(Exception->ClassOfSymbol.get()));
  EXPECT_FALSE(Exception->ClassOfSymbol->IsCompatible(AObject->ClassOfSymbol.get()));
  EXPECT_EQ(Nil.Size, 1);
  EXPECT_EQ(Nil.GetCaption(), "nil");
}

TEST(Types, ArraysAndRecords) {
  SystemFixture S;
  // The bounds are inclusive: 2..4 holds 4 - 2 + 1 = 3 elements, each one slot wide, and three
  // leading slots bring the size to 6.
  TStaticArraySymbol Ints("", 2, 4, S.Type("Integer"));
  EXPECT_EQ(Ints.Size, 6);  // link, count, element size, three elements
  // Eight slots are just enough: the array starts at slot 2 and takes six. The start is not 0, so
  // that a link that ignored the base address would show.
  TData AData(8);
  Ints.InitData(AData, 2);
  // The link in slot 2 holds 3, the index of the slot right after it, where the count stands. The
  // element size follows in slot 4 and the first element, set to 0, in slot 5.
  EXPECT_EQ(AData[2].AsInteger(), 3);
  EXPECT_EQ(AData[3].AsInteger(), 3);
  EXPECT_EQ(AData[4].AsInteger(), 1);
  EXPECT_EQ(AData[5].AsInteger(), 0);
  TStaticArraySymbol Floats("", 2, 4, S.Type("Float"));
  TStaticArraySymbol Longer("", 1, 5, S.Type("Integer"));
  // The bounds are equal here, so the element type alone makes the two arrays incompatible.
  EXPECT_FALSE(Ints.IsCompatible(&Floats));
  EXPECT_EQ(Ints.GetCaption(), "array [2..4] of Integer");
  TDynamicArraySymbol Dyn("", S.Type("Integer"));
  EXPECT_EQ(Dyn.Size, 1);
  EXPECT_EQ(Dyn.GetCaption(), "array of Integer");
  // A dynamic array accepts a static one of the same element type whatever its bounds, here 1..5.
  EXPECT_TRUE(Dyn.IsCompatible(&Longer));

  TRecordSymbol ARec("TPoint");
  auto* X = new TMemberSymbol("x", S.Type("Integer"));
  auto* AName = new TMemberSymbol("name", S.Type("String"));
  // The order of the AddMember calls fixes the layout: x comes first with one slot, so name lands
  // at offset 1 and the record is 2 slots long.
  ARec.AddMember(X);
  ARec.AddMember(AName);
  EXPECT_EQ(ARec.Size, 2);
  EXPECT_EQ(AName->Offset, 1);
  // The caption lists only the member types, separated by commas; the description adds the names
  // and has no separators.
  EXPECT_EQ(ARec.GetCaption(), "record Integer, String end");
  EXPECT_EQ(ARec.GetDescription(), "record x: Integer name: String end");
}

TEST(Texts, CaptionsAndDescriptionsOfValuesAndRoutines) {
  SystemFixture S;
  TConstSymbol C("Limit", S.Type("Integer"), Variant(int32_t(10)));
  EXPECT_EQ(C.GetCaption(), "const Limit: Integer");
  EXPECT_EQ(C.GetDescription(), "const Limit: Integer = 10");
  TDataSymbol Untyped("v", nullptr);
  EXPECT_EQ(Untyped.GetDescription(), "v");
  TParamSymbol AParam("p", nullptr);
  EXPECT_EQ(AParam.GetDescription(), "p: ???");
  // The last argument chooses between a writable "var" parameter and a read-only "const" one.
  TVarParamSymbol ByRef("r", S.Type("String"), true);
  TVarParamSymbol ReadOnly("r", S.Type("String"), false);
  EXPECT_EQ(ByRef.GetDescription(), "var r: String");
  EXPECT_EQ(ReadOnly.GetDescription(), "const r: String");
  EXPECT_EQ(ByRef.Size, 1);

  // The first flag of a parameter makes it "var": it is false for x and true for y. The caption
  // leaves out both names and "var", so it cannot tell the two kinds of passing apart.
  TFuncSymbol F(S.System.get(), "Scale", {{false, true, "x", "Integer"}, {true, true, "y", "Float"}}, "Float");
  EXPECT_EQ(F.GetCaption(), "Scale(Integer, Float): Float");
  EXPECT_EQ(F.GetDescription(), "function Scale(x: Integer; var y: Float): Float");
  // An empty result type makes a procedure, and an empty parameter list shows no brackets.
  TFuncSymbol P(S.System.get(), "Reset", {}, "");
  EXPECT_EQ(P.GetCaption(), "Reset");
  EXPECT_EQ(P.GetDescription(), "procedure Reset");
  TFuncSymbol UntypedFunc("G", fkFunction, 1);
  EXPECT_EQ(UntypedFunc.GetDescription(), "function G: ???");
}

TEST(Texts, ClassDescriptionListsPropertiesAndMethods) {
  TvsScriptComponent AScript;
  std::unique_ptr<TProgram> AProg =
      CompileProgram(AScript,
                     "type TCounter = class\n"
                     "  FCount: Integer;\n"
                     "  function GetItem(i: Integer): Integer;\n"
                     "  constructor Make(start: Integer);\n"
                     "  procedure Step; virtual;\n"
                     "  property Count: Integer read FCount write FCount;\n"
                     "  property Items[i: Integer]: Integer read GetItem; default;\n"
                     "end;\n"
                     "function TCounter.GetItem(i: Integer): Integer; begin Result := i; end;\n"
                     "constructor TCounter.Make(start: Integer); begin FCount := start; end;\n"
                     "procedure TCounter.Step; begin end;\n");
  // An assertion, not an expectation, as the checks below need the class from a program that
  // compiled without messages.
  ASSERT_EQ(AProg->Msgs->GetMsgCount(), 0);
  TSymbol* Cls = AProg->RootTable->FindSymbol("TCounter");
  ASSERT_NE(Cls, nullptr);
  const std::string ADescription = Cls->GetDescription();
  // The script names no ancestor, so the heading must show TObject.
  EXPECT_EQ(ADescription.substr(0, ADescription.find("\r\n")), "TCounter = class (TObject)");
  // Member lines are searched one by one, so their order is left open. The keyword is padded to
  // twelve characters, which lines up the names; "virtual" is not shown for Step.
  EXPECT_NE(ADescription.find("        function    GetItem(i: Integer): Integer;\r\n"), std::string::npos);
  EXPECT_NE(ADescription.find("        constructor Make(start: Integer);\r\n"), std::string::npos);
  EXPECT_NE(ADescription.find("        procedure   Step;\r\n"), std::string::npos);
  EXPECT_NE(ADescription.find("        property    Count: Integer read FCount write FCount;\r\n"), std::string::npos);
  EXPECT_NE(ADescription.find("        property    Items[i: Integer]: Integer read GetItem; default;\r\n"),
            std::string::npos);
  // The last seven characters are four blanks and "end", so no line break may follow.
  EXPECT_EQ(ADescription.substr(ADescription.size() - 7), "    end");
}

TEST(HostMethods, TheBuilderRefusesWrongDeclarations) {
  SystemFixture S;
  auto* AObject = dynamic_cast<TClassSymbol*>(S.Type("TObject"));
  TClassSymbol Cls("TThing");
  Cls.InheritFrom(AObject);
  Cls.AddField(new TFieldSymbol("FValue", S.Type("Integer")));
  // Cls needs its ancestor, the field FValue and the method Run before the cases below, because
  // the builder checks a new method against all three.
  Cls.AddMethod(TMethodSymbol::CreateHost(S.System.get(), mkProcedure, 0, "Run", {}, "", &Cls));
  struct Case {
    TMethodKind Kind;
    TMethodAttributes Attributes;
    const char* Name;
    const char* Type;
    const char* Message;
  };
  // Virtual with override is refused although Destroy can be overridden, and abstract is refused
  // without virtual. The result type has to fit the kind, must be known to the table when one is
  // given, and the name must be free among the class's fields and methods.
  const Case Cases[] = {
      {mkProcedure, maOverride, "Nowhere", "", "Method Nowhere not found in parent class. Can't override!"},
      {mkProcedure, maVirtual | maOverride, "Destroy", "", "Invalid argument combination"},
      {mkProcedure, maAbstract, "Lonely", "", "Invalid argument combination"},
      {mkProcedure, 0, "Twice", "Integer", "No result type required"},
      {mkClassProcedure, 0, "Twice", "Integer", "No result type required"},
      {mkFunction, 0, "Value", "", "Result type expected"},
      {mkFunction, 0, "Value", "Nothing", "Type \"Nothing\" unknown"},
      {mkProcedure, 0, "FValue", "", "There is already a field with name \"FValue\""},
      {mkProcedure, 0, "Run", "", "There is already a method with name \"Run\""},
  };
  for (const Case& C : Cases) {
    try {
      // CreateHost does not add the method to the class. Should a case wrongly succeed, the result
      // is deleted here and the next line reports it.
      delete TMethodSymbol::CreateHost(S.System.get(), C.Kind, C.Attributes, C.Name, {}, C.Type, &Cls);
      ADD_FAILURE() << C.Name << ": no error";
    } catch (const EHostError& E) {
      EXPECT_STREQ(E.what(), C.Message) << C.Name;
    }
  }
  // Overriding an ancestor's virtual method and overlapping a static one.
  TMethodSymbol* ADestroy =
      TMethodSymbol::CreateHost(S.System.get(), mkDestructor, maOverride, "Destroy", {}, "", &Cls);
  // An override counts as virtual itself, so a further descendant can override it again, and
  // ParentMeth links it to the ancestor's method.
  EXPECT_TRUE(ADestroy->IsOverride);
  EXPECT_TRUE(ADestroy->IsVirtual);
  EXPECT_NE(ADestroy->ParentMeth, nullptr);
  Cls.AddMethod(ADestroy);
  // Free is not virtual in TObject, so the new method only hides it: it is marked as overlapping
  // and stays static.
  TMethodSymbol* Free = TMethodSymbol::CreateHost(S.System.get(), mkProcedure, maReintroduce, "Free", {}, "", &Cls);
  EXPECT_TRUE(Free->IsOverlap);
  EXPECT_FALSE(Free->IsVirtual);
  // It was not added to Cls, unlike ADestroy, so the test has to delete it.
  delete Free;
}

TEST(Classes, AbstractnessFollowsTheOverridesOfDescendants) {
  SystemFixture S;
  auto* AObject = dynamic_cast<TClassSymbol*>(S.Type("TObject"));
  TClassSymbol Shape("TShape");
  Shape.InheritFrom(AObject);
  // Area has to be in Shape before Square's method is built, since an override is looked up in the
  // parent class at that moment.
  Shape.AddMethod(
      TMethodSymbol::CreateHost(S.System.get(), mkFunction, maVirtual | maAbstract, "Area", {}, "Float", &Shape));
  TClassSymbol Square("TSquare");
  Square.InheritFrom(&Shape);
  TClassSymbol Rough("TRough");
  Rough.InheritFrom(&Shape);
  Square.AddMethod(TMethodSymbol::CreateHost(S.System.get(), mkFunction, maOverride, "Area", {}, "Float", &Square));
  // A class is abstract while the nearest version of a method is. Square supplies its own Area,
  // Rough only inherits the abstract one, and TObject above them is unaffected.
  EXPECT_TRUE(Shape.HasAbstractMethods());
  EXPECT_FALSE(Square.HasAbstractMethods());
  EXPECT_TRUE(Rough.HasAbstractMethods());
  EXPECT_FALSE(AObject->HasAbstractMethods());
  // The search starts in the class itself and climbs: Square finds its own method, Rough the one
  // declared in Shape.
  EXPECT_EQ(Square.FindVirtualMethod("area")->ClassSym, &Square);
  EXPECT_EQ(Rough.FindVirtualMethod("Area")->ClassSym, &Shape);
}

TEST(Classes, InitializeRefusesIncompleteClasses) {
  SystemFixture S;
  auto* AObject = dynamic_cast<TClassSymbol*>(S.Type("TObject"));
  {
    TClassSymbol Forward("TLater");
    // Marks a class that was announced but not declared in full; Initialize has to refuse it by
    // name.
    Forward.IsForward = true;
    try {
      Forward.Initialize();
      // Without this line the test would pass silently if Initialize did not throw.
      ADD_FAILURE() << "no error";
    } catch (const std::exception& E) {
      EXPECT_STREQ(E.what(), "Class \"TLater\" isn't defined completely");
    }
  }
  {
    TClassSymbol Cls("TBare");
    Cls.InheritFrom(AObject);
    // The method is declared without a handler to run, which the builder accepts and only
    // Initialize reports.
    Cls.AddMethod(TMethodSymbol::CreateHost(S.System.get(), mkProcedure, 0, "Go", {}, "", &Cls));
    try {
      Cls.Initialize();
      ADD_FAILURE() << "no error";
    } catch (const std::exception& E) {
      EXPECT_STREQ(E.what(), "Method \"procedure Go\" of class \"TBare\" not implemented");
    }
  }
}

}  // namespace vindral
