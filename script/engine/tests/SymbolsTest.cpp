// Symbols, types and symbol tables: look-up rules, compatibility, sizes,
// the builder of host methods and the texts symbols show.

#include <gtest/gtest.h>

#include <memory>

#include "script/engine/tests/ScriptTestSupport.h"
#include "script/engine/vsCompiler.h"
#include "script/engine/vsSymbols.h"

namespace vindral {
namespace {

struct SystemFixture {
  std::shared_ptr<TSymbolTable> System = BuildSystemTable();
  TSymbol* Type(const char* name) { return System->FindSymbol(name); }
};

}  // namespace

TEST(SymbolTable, TheLaterOfTwoSymbolsOfOneNameIsFound) {
  for (int filler : {0, 20}) {  // a small table and one with its name index
    TSymbolTable table;
    for (int i = 0; i < filler; ++i) table.AddSymbol(new TSymbol("F" + std::to_string(i), nullptr));
    auto* first = new TSymbol("Name", nullptr);
    auto* second = new TSymbol("NAME", nullptr);
    table.AddSymbol(first);
    table.AddSymbol(second);
    EXPECT_EQ(table.FindLocal("name"), second) << filler;
    EXPECT_EQ(table.FindSymbol("Name"), second) << filler;
  }
}

TEST(SymbolTable, CachedNamesKeepTheirSymbolUntilRemoveClearsTheCache) {
  TSymbolTable table;
  auto* first = new TSymbol("X", nullptr);
  table.AddSymbol(first);
  EXPECT_EQ(table.FindLocal("x"), first);
  auto* second = new TSymbol("X", nullptr);
  table.AddSymbol(second);
  EXPECT_EQ(table.FindLocal("X"), first);  // still the cached answer
  auto* other = new TSymbol("Other", nullptr);
  table.AddSymbol(other);
  EXPECT_EQ(table.Remove(other), 2);
  delete other;
  EXPECT_EQ(table.FindLocal("X"), second);
  EXPECT_EQ(table.Remove(other), -1);
}

TEST(SymbolTable, CaseFoldingCoversAsciiLettersOnly) {
  TSymbolTable table;
  auto* ascii = new TSymbol("Counter", nullptr);
  auto* umlaut = new TSymbol("\xC4nderung", nullptr);  // "Änderung" in Windows-1252
  table.AddSymbol(ascii);
  table.AddSymbol(umlaut);
  EXPECT_EQ(table.FindLocal("cOUNTER"), ascii);
  EXPECT_EQ(table.FindLocal("\xC4NDERUNG"), umlaut);
  EXPECT_EQ(table.FindLocal("\xE4nderung"), nullptr);  // "ä" is not folded to "Ä"
  EXPECT_EQ(table.FindLocal("Counte"), nullptr);
}

TEST(SymbolTable, SymbolsAreFoundThroughParentsAndDataSymbolsGetAddresses) {
  SystemFixture s;
  TAddrGenerator frame(1, true);
  TSymbolTable table(s.System.get(), &frame);
  auto* a = new TDataSymbol("a", s.Type("Integer"));
  auto* b = new TDataSymbol("b", s.Type("Integer"));
  a->Size = b->Size = 1;
  table.AddSymbol(a);
  table.AddSymbol(b);
  EXPECT_EQ(table.FindSymbol("Integer"), s.Type("Integer"));
  EXPECT_EQ(table.FindLocal("Integer"), nullptr);
  EXPECT_EQ(a->Level, 1);
  EXPECT_NE(a->StackAddr, b->StackAddr);
  EXPECT_EQ(frame.DataSize(), 2);
}

TEST(Types, CompatibilityOfBaseTypes) {
  SystemFixture s;
  const char* names[] = {"Integer", "Float", "String", "Boolean", "DateTime", "Variant"};
  // Rows: the type asked; columns: the type offered.
  const bool expected[6][6] = {
      {true, false, false, false, false, true},  //
      {false, true, false, false, false, true},  //
      {false, false, true, false, false, true},  //
      {false, false, false, true, false, true},  //
      {false, false, false, false, true, true},  //
      {true, true, true, true, true, true},
  };
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c)
      EXPECT_EQ(s.Type(names[r])->IsCompatible(s.Type(names[c])), expected[r][c]) << names[r] << " <- " << names[c];
}

TEST(Types, ClassesNilAndClassReferences) {
  SystemFixture s;
  auto* object = dynamic_cast<TClassSymbol*>(s.Type("TObject"));
  auto* exception = dynamic_cast<TClassSymbol*>(s.Type("Exception"));
  ASSERT_NE(object, nullptr);
  ASSERT_NE(exception, nullptr);
  TNilSymbol nil;
  EXPECT_TRUE(object->IsCompatible(exception));
  EXPECT_FALSE(exception->IsCompatible(object));
  EXPECT_TRUE(exception->IsCompatible(&nil));
  EXPECT_TRUE(nil.IsCompatible(exception));
  EXPECT_TRUE(nil.IsCompatible(&nil));
  EXPECT_FALSE(nil.IsCompatible(s.Type("Integer")));
  EXPECT_TRUE(object->ClassOfSymbol->IsCompatible(exception->ClassOfSymbol.get()));
  EXPECT_FALSE(exception->ClassOfSymbol->IsCompatible(object->ClassOfSymbol.get()));
  EXPECT_EQ(nil.Size, 1);
  EXPECT_EQ(nil.GetCaption(), "nil");
}

TEST(Types, ArraysAndRecords) {
  SystemFixture s;
  TStaticArraySymbol ints("", 2, 4, s.Type("Integer"));
  EXPECT_EQ(ints.Size, 6);  // link, count, element size, three elements
  TData data(8);
  ints.InitData(data, 2);
  EXPECT_EQ(data[2].AsInteger(), 3);
  EXPECT_EQ(data[3].AsInteger(), 3);
  EXPECT_EQ(data[4].AsInteger(), 1);
  EXPECT_EQ(data[5].AsInteger(), 0);
  TStaticArraySymbol floats("", 2, 4, s.Type("Float"));
  TStaticArraySymbol longer("", 1, 5, s.Type("Integer"));
  EXPECT_FALSE(ints.IsCompatible(&floats));
  EXPECT_EQ(ints.GetCaption(), "array [2..4] of Integer");
  TDynamicArraySymbol dyn("", s.Type("Integer"));
  EXPECT_EQ(dyn.Size, 1);
  EXPECT_EQ(dyn.GetCaption(), "array of Integer");
  EXPECT_TRUE(dyn.IsCompatible(&longer));

  TRecordSymbol rec("TPoint");
  auto* x = new TMemberSymbol("x", s.Type("Integer"));
  auto* name = new TMemberSymbol("name", s.Type("String"));
  rec.AddMember(x);
  rec.AddMember(name);
  EXPECT_EQ(rec.Size, 2);
  EXPECT_EQ(name->Offset, 1);
  EXPECT_EQ(rec.GetCaption(), "record Integer, String end");
  EXPECT_EQ(rec.GetDescription(), "record x: Integer name: String end");
}

TEST(Texts, CaptionsAndDescriptionsOfValuesAndRoutines) {
  SystemFixture s;
  TConstSymbol c("Limit", s.Type("Integer"), Variant(int32_t(10)));
  EXPECT_EQ(c.GetCaption(), "const Limit: Integer");
  EXPECT_EQ(c.GetDescription(), "const Limit: Integer = 10");
  TDataSymbol untyped("v", nullptr);
  EXPECT_EQ(untyped.GetDescription(), "v");
  TParamSymbol param("p", nullptr);
  EXPECT_EQ(param.GetDescription(), "p: ???");
  TVarParamSymbol byRef("r", s.Type("String"), true);
  TVarParamSymbol readOnly("r", s.Type("String"), false);
  EXPECT_EQ(byRef.GetDescription(), "var r: String");
  EXPECT_EQ(readOnly.GetDescription(), "const r: String");
  EXPECT_EQ(byRef.Size, 1);

  TFuncSymbol f(s.System.get(), "Scale", {{false, true, "x", "Integer"}, {true, true, "y", "Float"}}, "Float");
  EXPECT_EQ(f.GetCaption(), "Scale(Integer, Float): Float");
  EXPECT_EQ(f.GetDescription(), "function Scale(x: Integer; var y: Float): Float");
  TFuncSymbol p(s.System.get(), "Reset", {}, "");
  EXPECT_EQ(p.GetCaption(), "Reset");
  EXPECT_EQ(p.GetDescription(), "procedure Reset");
  TFuncSymbol untypedFunc("G", fkFunction, 1);
  EXPECT_EQ(untypedFunc.GetDescription(), "function G: ???");
}

TEST(Texts, ClassDescriptionListsPropertiesAndMethods) {
  TvsScriptComponent script;
  std::unique_ptr<TProgram> prog = script.Compile(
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
  ASSERT_EQ(prog->Msgs->GetMsgCount(), 0);
  TSymbol* cls = prog->RootTable->FindSymbol("TCounter");
  ASSERT_NE(cls, nullptr);
  const std::string description = cls->GetDescription();
  EXPECT_EQ(description.substr(0, description.find("\r\n")), "TCounter = class (TObject)");
  EXPECT_NE(description.find("        function    GetItem(i: Integer): Integer;\r\n"), std::string::npos);
  EXPECT_NE(description.find("        constructor Make(start: Integer);\r\n"), std::string::npos);
  EXPECT_NE(description.find("        procedure   Step;\r\n"), std::string::npos);
  EXPECT_NE(description.find("        property    Count: Integer read FCount write FCount;\r\n"), std::string::npos);
  EXPECT_NE(description.find("        property    Items[i: Integer]: Integer read GetItem; default;\r\n"),
            std::string::npos);
  EXPECT_EQ(description.substr(description.size() - 7), "    end");
}

TEST(HostMethods, TheBuilderRefusesWrongDeclarations) {
  SystemFixture s;
  auto* object = dynamic_cast<TClassSymbol*>(s.Type("TObject"));
  TClassSymbol cls("TThing");
  cls.InheritFrom(object);
  cls.AddField(new TFieldSymbol("FValue", s.Type("Integer")));
  cls.AddMethod(TMethodSymbol::CreateHost(s.System.get(), mkProcedure, 0, "Run", {}, "", &cls));
  struct Case {
    TMethodKind Kind;
    TMethodAttributes Attributes;
    const char* Name;
    const char* Type;
    const char* Message;
  };
  const Case cases[] = {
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
  for (const Case& c : cases) {
    try {
      delete TMethodSymbol::CreateHost(s.System.get(), c.Kind, c.Attributes, c.Name, {}, c.Type, &cls);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const EHostError& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.Name;
    }
  }
  // Overriding an ancestor's virtual method and overlapping a static one.
  TMethodSymbol* destroy = TMethodSymbol::CreateHost(s.System.get(), mkDestructor, maOverride, "Destroy", {}, "", &cls);
  EXPECT_TRUE(destroy->IsOverride);
  EXPECT_TRUE(destroy->IsVirtual);
  EXPECT_NE(destroy->ParentMeth, nullptr);
  cls.AddMethod(destroy);
  TMethodSymbol* free = TMethodSymbol::CreateHost(s.System.get(), mkProcedure, maReintroduce, "Free", {}, "", &cls);
  EXPECT_TRUE(free->IsOverlap);
  EXPECT_FALSE(free->IsVirtual);
  delete free;
}

TEST(Classes, AbstractnessFollowsTheOverridesOfDescendants) {
  SystemFixture s;
  auto* object = dynamic_cast<TClassSymbol*>(s.Type("TObject"));
  TClassSymbol shape("TShape");
  shape.InheritFrom(object);
  shape.AddMethod(
      TMethodSymbol::CreateHost(s.System.get(), mkFunction, maVirtual | maAbstract, "Area", {}, "Float", &shape));
  TClassSymbol square("TSquare");
  square.InheritFrom(&shape);
  TClassSymbol rough("TRough");
  rough.InheritFrom(&shape);
  square.AddMethod(TMethodSymbol::CreateHost(s.System.get(), mkFunction, maOverride, "Area", {}, "Float", &square));
  EXPECT_TRUE(shape.HasAbstractMethods());
  EXPECT_FALSE(square.HasAbstractMethods());
  EXPECT_TRUE(rough.HasAbstractMethods());
  EXPECT_FALSE(object->HasAbstractMethods());
  EXPECT_EQ(square.FindVirtualMethod("area")->ClassSym, &square);
  EXPECT_EQ(rough.FindVirtualMethod("Area")->ClassSym, &shape);
}

TEST(Classes, InitializeRefusesIncompleteClasses) {
  SystemFixture s;
  auto* object = dynamic_cast<TClassSymbol*>(s.Type("TObject"));
  {
    TClassSymbol forward("TLater");
    forward.IsForward = true;
    try {
      forward.Initialize();
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Class \"TLater\" isn't defined completely");
    }
  }
  {
    TClassSymbol cls("TBare");
    cls.InheritFrom(object);
    cls.AddMethod(TMethodSymbol::CreateHost(s.System.get(), mkProcedure, 0, "Go", {}, "", &cls));
    try {
      cls.Initialize();
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Method \"procedure Go\" of class \"TBare\" not implemented");
    }
  }
}

}  // namespace vindral
