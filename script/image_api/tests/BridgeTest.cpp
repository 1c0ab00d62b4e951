// The class bridge's registry and the unit "ClassWrapper" it makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TestControls.h"
#include "script/engine/vsHostObjects.h"
#include "script/engine/vsHostProgram.h"
#include "script/image_api/VCLNative.h"
#include "script/image_api/VCLWrapper.h"

using namespace vindral;
using namespace vindral::vcl;

namespace {

// The tree as nested names, children sorted so that only the shape counts.
std::string Shape(const TVCLClassTree& N) {
  std::vector<std::string> AChildren;
  for (int K = 0; K < N.Count(); ++K) AChildren.push_back(Shape(N.Children(K)));
  std::sort(AChildren.begin(), AChildren.end());
  std::string S = VCLClassName(N.RegisteredClass().VCLClass());
  if (AChildren.empty()) return S;
  S += "(";
  for (size_t K = 0; K < AChildren.size(); ++K) S += (K ? "," : "") + AChildren[K];
  return S + ")";
}

std::vector<std::string> MethodsOf(TVCLClass AClass) {
  RegisterVCLClass(AClass, true);
  std::vector<std::string> ANames;
  for (const auto& M : VCLClassTree().Add(AClass).Methods()) ANames.push_back(M->Name + ":" + M->ResultType);
  return ANames;
}

// Output and messages of a script compiled with the bridge's unit.
std::string RunScript(const std::string& AText) {
  TvsScriptComponent AScript;
  TVCLWrapper AWrapper;
  AWrapper.SetScript(&AScript);
  TvsProgram P = TvsProgram::Compile(AScript, AText);
  if (!P.HasErrors()) P.Execute();
  std::string AOut = P.ResultText() + P.MsgsText();
  AOut.erase(std::remove(AOut.begin(), AOut.end(), '\r'), AOut.end());
  AWrapper.SetScript(nullptr);
  return AOut;
}

}  // namespace

TEST(ClassBridge, TheTreeIsTheSameWhateverTheRegistrationOrder) {
  const std::vector<TVCLClass> kClasses = {&TButton::staticMetaObject,        &TEdit::staticMetaObject,
                                           &TButtonControl::staticMetaObject, &TCustomEdit::staticMetaObject,
                                           &TWinControl::staticMetaObject,    &TControl::staticMetaObject,
                                           &TComponent::staticMetaObject,     &TPersistent::staticMetaObject};
  const std::string kWant =
      "TObject(TPersistent(TComponent(TControl(TWinControl(TButtonControl(TButton),TCustomEdit(TEdit))))))";
  struct TOrder {
    const char* Name;
    std::vector<int> Indices;
  };
  const TOrder kOrders[] = {{"descendants first", {0, 1, 2, 3, 4, 5, 6, 7}},
                            {"ancestors first", {7, 6, 5, 4, 3, 2, 1, 0}},
                            {"mixed", {4, 0, 7, 3, 1, 6, 2, 5}}};
  for (const TOrder& O : kOrders) {
    SCOPED_TRACE(O.Name);
    TVCLClassTree ARoot(&TObject::staticMetaObject, nullptr);
    for (int K : O.Indices) ARoot.Add(kClasses[size_t(K)]);
    EXPECT_EQ(Shape(ARoot), kWant);
  }
  // The process-wide tree with ancestors registered on the way.
  RegisterVCLClass(&TButton::staticMetaObject, true);
  RegisterVCLClass(&TEdit::staticMetaObject, true);
  EXPECT_NE(Shape(VCLClassTree()).find("TWinControl(TButtonControl(TButton),TCustomEdit(TEdit))"), std::string::npos)
      << Shape(VCLClassTree());
  EXPECT_EQ(&VCLClassTree().Children("tpersistent"), &VCLClassTree().Children(0));
  try {
    VCLClassTree().Children("TNirgends");
    ADD_FAILURE() << "an unknown class name raised nothing";
  } catch (const EHostError& E) {
    EXPECT_STREQ(E.what(), "Die Klasse TNirgends ist nicht registriert.");
  }
}

TEST(ClassBridge, PublishedPropertiesGiveAccessorsOfTheirScriptType) {
  const std::vector<std::string> AMethods = MethodsOf(&TKinds::staticMetaObject);
  // Sorted by name; a read-only property has no SET_; 64-bit integers and
  // points are no kind scripts see.
  EXPECT_EQ(AMethods, (std::vector<std::string>{
                          "GET_ABoolean:Boolean", "GET_AClass:TControl", "GET_ADescendant:TKinds", "GET_AFloat:Float",
                          "GET_AnEnum:Integer", "GET_AnInteger:Integer", "GET_ASet:String", "GET_AString:String",
                          "GET_AVariant:Variant", "GET_ReadOnly:String", "SET_ABoolean:Boolean", "SET_AClass:TControl",
                          "SET_ADescendant:TKinds", "SET_AFloat:Float", "SET_AnEnum:Integer", "SET_AnInteger:Integer",
                          "SET_ASet:String", "SET_AString:String", "SET_AVariant:Variant"}));
  // The enumeration of a property is registered with its value names.
  const auto& ATypes = RegisteredTypes();
  const auto AFruit = std::find_if(ATypes.begin(), ATypes.end(), [](const auto& T) { return T.first == "TFruit"; });
  ASSERT_NE(AFruit, ATypes.end());
  EXPECT_EQ(AFruit->second.Names, (std::vector<std::string>{"frApple", "frPear", "frPlum"}));
}

TEST(ClassBridge, InheritedPropertiesBelongToTheNearestAncestor) {
  const auto Has = [](const std::vector<std::string>& L, const std::string& N) {
    return std::find(L.begin(), L.end(), N) != L.end();
  };
  EXPECT_TRUE(Has(MethodsOf(&TControl::staticMetaObject), "GET_Left:Integer"));
  EXPECT_TRUE(Has(MethodsOf(&TComponent::staticMetaObject), "GET_Name:String"));
  const std::vector<std::string> AButton = MethodsOf(&TButton::staticMetaObject);
  EXPECT_EQ(AButton, (std::vector<std::string>{"GET_Caption:String", "SET_Caption:String"}));
  EXPECT_TRUE(MethodsOf(&TWinControl::staticMetaObject).empty());
}

TEST(ClassBridge, ScriptsSeeClassesConstantsAndPublishedProperties) {
  RegisterVCLClass(&TSharedNames::staticMetaObject, true);
  RegisterVCLMethodEx(
      &TControl::staticMetaObject, "Make",
      [](const TVCLMethodResponseObj&, TProgramInfo&, TExternalObject& AExternal) {
        AExternal = OwnNative(new TControl);
      },
      {}, "", 0, vmkConstructor);
  struct TCase {
    const char* Script;
    const char* Expected;
  };
  const TCase kCases[] = {
      // Value names of enumerations are Integer constants; a name two types
      // share is the ordinal of the type that sorts first (TAlpha).
      {"PrintLn(alClient);\nPrintLn(shTwo);\nPrintLn(shThree);", "5\n1\n1\n"},
      {"var c: TControl;\nc := TControl.Make;\nc.LEFT := 7;\nc.Align := alRight;\nc.Visible := False;\n"
       "c.Hint := 'Größe';\nPrintLn(c.Left);\nPrintLn(c.ALIGN);\nPrintLn(c.Visible);\nPrintLn(c.Hint);\n"
       "PrintLn(c.ClassName);\nc.Free;",
       "7\n4\nFalse\nGröße\nTControl\n"},
      // The bridge's classes stand in their native ancestry.
      {"var c: TControl;\nc := TControl.Make;\nPrintLn(c is TComponent);\nPrintLn(c is TVCLObject);\nc.Free;",
       "True\nTrue\n"},
      // Native exceptions have their script class.
      {"try\n  raise VCLException.Create('x');\nexcept\n  on E: VCLException do PrintLn('VCL ' + E.Message);\n"
       "  on E: Exception do PrintLn('other');\nend;",
       "VCL x\n"},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Script);
    EXPECT_EQ(RunScript(C.Script), C.Expected);
  }
}

TEST(ClassBridge, AScriptClassOfABridgeClassNameIsLeftAlone) {
  RegisterVCLClass(&TButton::staticMetaObject, true);
  EXPECT_EQ(RunScript("type TButton = class\n  F: Integer;\nend;\nvar b: TButton;\nb := TButton.Create;\nb.F := 3;\n"
                      "PrintLn(b.F);\nb.Free;"),
            "3\n");
  // Compiled again, the bridge's unit is built anew and still works.
  EXPECT_EQ(RunScript("PrintLn(alTop);"), "1\n");
}

TEST(ClassBridge, UnknownPublishedPropertiesAreNamedInGerman) {
  RegisterVCLMethodEx(
      &TControl::staticMetaObject, "MakeBare",
      [](const TVCLMethodResponseObj&, TProgramInfo&, TExternalObject& AExternal) {
        AExternal = OwnNative(new TComponent);
      },
      {}, "", 0, vmkConstructor);
  EXPECT_NE(RunScript("var c: TControl;\nc := TControl.MakeBare;\nPrintLn(c.Left);")
                .find("Left ist kein öffentliches Property von TComponent"),
            std::string::npos);
}

TEST(ClassBridge, NativeObjectsKeepOneScriptObjectAndTheirOwnersOrder) {
  RegisterVCLClass(&TButton::staticMetaObject, true);
  // A component-typed script object over a native that is no component.
  RegisterVCLMethodEx(
      &TComponent::staticMetaObject, "MakePlain",
      [](const TVCLMethodResponseObj&, TProgramInfo&, TExternalObject& AExternal) {
        AExternal = OwnNative(new TObject);
      },
      {}, "", 0, vmkConstructor);
  struct TCase {
    const char* Script;
    const char* Expected;
  };
  const std::string kMake =
      "var f: TWinControl;\nvar b: TButton;\nf := TWinControl.Create(nil);\nb := TButton.Create(f);\n";
  const TCase kCases[] = {
      // The same native object always gives the same script object.
      {"b.Name := 'Knopf';\nPrintLn(f.ComponentCount);\nPrintLn(f.Components(0) = b);\n"
       "PrintLn(f.FindComponent('knopf') = b);\nPrintLn(b.ComponentIndex);\nPrintLn(b.ClassName);\n"
       "b.Parent := f;\nPrintLn(b.Parent = f);\nPrintLn(f.Parent = nil);\nf.Free;",
       "1\nTrue\nTrue\n0\nTButton\nTrue\nTrue\n"},
      // A native failure is a VCLException with the native message.
      {"try\n  f.Components(3);\nexcept\n  on E: VCLException do PrintLn('VCL: ' + E.Message);\n"
       "  on E: Exception do PrintLn('other: ' + E.Message);\nend;\nf.Free;",
       "VCL: Listenindex überschreitet das Maximum (3)\n"},
      // The owner frees the button; its script object sees it gone and
      // frees nothing twice.
      {"f.Free;\ntry\n  PrintLn(b.ClassName);\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;\nb.Free;",
       "Invalid object reference\n"},
      // Only a component owns.
      {"var o: TComponent;\no := TComponent.MakePlain;\ntry\n  TButton.Create(o);\nexcept\n"
       "  on E: Exception do PrintLn(E.Message);\nend;\no.Free;\nf.Free;",
       "Fehler bei Owner\n"},
      // A component's place in its owner's list is written too, clamped to
      // the list; the owner's list follows.
      {"var c: TButton;\nc := TButton.Create(f);\nc.ComponentIndex := 0;\n"
       "PrintLn(c.ComponentIndex);\nPrintLn(b.ComponentIndex);\nPrintLn(f.Components(0) = c);\n"
       "c.ComponentIndex := 99;\nPrintLn(c.ComponentIndex);\nc.ComponentIndex := -5;\nPrintLn(c.ComponentIndex);\n"
       "PrintLn(f.ComponentCount);\nf.Free;",
       "0\n1\nTrue\n1\n0\n2\n"},
      // The search finds the first component of the name, as the native
      // search does.
      {"var c: TButton;\nc := TButton.Create(f);\nb.Name := 'Knopf';\nc.Name := 'Knopf';\n"
       "PrintLn(f.FindComponent('Knopf') = b);\nPrintLn(f.FindComponent('Kiwi') = nil);\nf.Free;",
       "True\nTrue\n"},
      // A class-typed published property reads nil as nil.
      {"var k: TKinds;\nk := TKinds.Create(f);\nPrintLn(k.ACLASS = nil);\nf.Free;", "True\n"},
  };
  RegisterVCLClass(&TKinds::staticMetaObject, true);
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Script);
    EXPECT_EQ(RunScript(kMake + C.Script), C.Expected);
  }
}

TEST(ClassBridge, BoundEventsFireWithTheirSenderWhileTheirRunLasts) {
  RegisterVCLClass(&TButton::staticMetaObject, true);
  RegisterVCLClass(&TEdit::staticMetaObject, true);
  RegisterVCLProcedure(&TControl::staticMetaObject, "ClickIt",
                       [](const TVCLMethodResponseObj&, TProgramInfo&, TExternalObject& AExternal) {
                         if (auto* C = qobject_cast<TControl*>(&NativeRefOf(AExternal))) C->Click();
                       },
                       {});
  // Natives of the host's own, handed to the script.
  TButton AButton;
  AButton.SetName("Knopf");
  TEdit AEdit;
  TvsUnit AHost("TestHost");
  AHost.SetDependencies({"ClassWrapper"});
  AddFunctions(AHost, {
                          {"SharedButton",
                           {},
                           "TButton",
                           [&](TProgramInfo& I) { Result(I, Variant(int32_t(ScriptObjectFor(I, &AButton)))); }},
                          {"SharedEdit",
                           {},
                           "TEdit",
                           [&](TProgramInfo& I) { Result(I, Variant(int32_t(ScriptObjectFor(I, &AEdit)))); }},
                      });
  TvsScriptComponent AScript;
  TVCLWrapper AWrapper;
  AWrapper.SetScript(&AScript);
  AHost.SetScript(&AScript);
  {
    TvsProgram P = TvsProgram::Compile(
        AScript,
        "var b: TButton;\nvar e: TEdit;\n"
        "function BoolToStr(B: Boolean): String;\nbegin\n  if B then Result := 'Sender' else Result := '?';\nend;\n"
        "procedure Clicked(Sender: TObject);\nbegin\n  PrintLn('clicked ' + BoolToStr(Sender = b));\nend;\n"
        "procedure Other(Sender: TObject);\nbegin\n  PrintLn('other');\nend;\n"
        "b := SharedButton;\nPrintLn(b = SharedButton);\n"
        "b.OnClick := 'Clicked';\nPrintLn(b.OnClick);\nb.ClickIt;\n"
        "b.OnClick := 'Other';\nb.ClickIt;\n"
        "b.OnClick := '';\nb.ClickIt;\nPrintLn(b.OnClick = '');\n"
        "b.OnClick := 'Clicked';\n"
        "e := SharedEdit;\ne.OnKeyPress := 'Clicked';\nPrintLn(e.OnKeyPress);\n"
        "try\n  b.OnClick := 'Nirgends';\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;\n");
    ASSERT_FALSE(P.HasErrors()) << P.MsgsText();
    P.Execute();
    std::string AOut = P.ResultText() + P.MsgsText();
    AOut.erase(std::remove(AOut.begin(), AOut.end(), '\r'), AOut.end());
    EXPECT_EQ(AOut, "True\nClicked\nclicked Sender\nother\nTrue\nClicked\nFunction/Method \"Nirgends\" not found\n");
    // An event type without a native handler is stored but never hooked.
    EXPECT_FALSE(bool(AEdit.OnKeyPress()));
    // The run is over: its binding does nothing, and nothing after the
    // program goes either.
    AButton.Click();
    EXPECT_EQ(P.ResultText().find("clicked", 30), std::string::npos);
  }
  AButton.Click();
  AHost.SetScript(nullptr);
  AWrapper.SetScript(nullptr);
}

TEST(ClassBridge, AttachingAClassWrapperTwiceChangesNothing) {
  int ARegistrations = 0;
  TVCLClassWrapper AClassWrapper;
  AClassWrapper.OnRegister = [&](TVCLClassWrapper*) {
    ++ARegistrations;
    RegisterVCLMethod(
        &TButton::staticMetaObject, "Twice",
        [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject&) {
          Result(I, Variant(int32_t(2 * I.GetValue("N").AsInteger())));
        },
        {"N", "Integer"}, "Integer");
  };
  {
    TVCLWrapper AWrapper;
    AClassWrapper.SetWrapper(&AWrapper);
    AClassWrapper.SetWrapper(&AWrapper);
    EXPECT_EQ(ARegistrations, 2);
    // The wrapper going clears the reference to it.
  }
  EXPECT_EQ(AClassWrapper.Wrapper(), nullptr);
  EXPECT_EQ(RunScript("var b: TButton;\nb := TButton.Create(nil);\nPrintLn(b.Twice(21));\nb.Free;"), "42\n");
}

TEST(ClassBridge, DestroyingACreatorRemovesTheScriptObjectsReachedThroughIt) {
  RegisterVCLClass(&TButton::staticMetaObject, true);
  // A native child that no script constructor made: its script object is
  // made when a script first reaches it, filed under the owner.
  RegisterVCLProcedure(&TComponent::staticMetaObject, "AddNativeChild",
                       [](const TVCLMethodResponseObj&, TProgramInfo&, TExternalObject& AExternal) {
                         new TButton(qobject_cast<TComponent*>(&NativeRefOf(AExternal)));
                       },
                       {});
  // Whether the program still has the script object of O.
  RegisterVCLMethod(
      &TComponent::staticMetaObject, "Has",
      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject&) {
        Result(I, Variant(ExternalOfScriptObject(I, Int(I, "O")) != nullptr));
      },
      {"O", "TComponent"}, "Boolean");
  struct TCase {
    const char* Script;
    const char* Expected;
  };
  const TCase kCases[] = {
      // The child's script object goes with its creator.
      {"k := c.Components(0);\nPrintLn(k.ClassName);\nPrintLn(t.Has(k));\nc.Free;\nPrintLn(t.Has(k));\n"
       "try\n  PrintLn(k.ClassName);\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;\n",
       "TButton\nTrue\nFalse\nInvalid object reference\n"},
      // Reached again before the creator goes: still the one script object.
      {"k := c.Components(0);\nPrintLn(c.Components(0) = k);\nPrintLn(c.FindComponent('') = k);\nc.Free;\n",
       "True\nTrue\n"},
      // A script object a constructor made is not filed: freeing its owner
      // leaves it, seeing its native gone.
      {"k := TComponent.Create(c);\nc.Free;\nPrintLn(t.Has(k));\n"
       "try\n  PrintLn(k.ClassName);\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;\nk.Free;\n",
       "True\nInvalid object reference\n"},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Script);
    EXPECT_EQ(RunScript(std::string("var c, k, t: TComponent;\nt := TComponent.Create(nil);\n"
                                    "c := TComponent.Create(nil);\nc.AddNativeChild;\n") +
                        C.Script + "t.Free;\n"),
              C.Expected);
  }
  // Creators that went leave no entries behind.
  EXPECT_EQ(VCLCreatorCount(), 0u);
}

TEST(ClassBridge, NativesFreedByQtUnderLivingScriptObjectsAreNeverUsedAgain) {
  RegisterVCLClass(&TButton::staticMetaObject, true);
  RegisterVCLProcedure(&TControl::staticMetaObject, "ClickIt",
                       [](const TVCLMethodResponseObj&, TProgramInfo&, TExternalObject& AExternal) {
                         if (auto* C = qobject_cast<TControl*>(&NativeRefOf(AExternal))) C->Click();
                       },
                       {});
  auto* AForm = new TWinControl;
  auto* AButton = new TButton(AForm);
  TvsUnit AHost("TestHost");
  AHost.SetDependencies({"ClassWrapper"});
  AddFunctions(AHost, {
                          {"SharedForm",
                           {},
                           "TWinControl",
                           [&](TProgramInfo& I) { Result(I, Variant(int32_t(ScriptObjectFor(I, AForm)))); }},
                          // Qt frees the form, and the button it owns with it.
                          {"QtFreesForm", {}, "", [&](TProgramInfo&) { delete AForm; }},
                      });
  TvsScriptComponent AScript;
  TVCLWrapper AWrapper;
  AWrapper.SetScript(&AScript);
  AHost.SetScript(&AScript);
  {
    TvsProgram P = TvsProgram::Compile(
        AScript,
        "var f: TWinControl;\nvar b: TButton;\nvar own: TWinControl;\n"
        "procedure Clicked(Sender: TObject);\nbegin\n  PrintLn('clicked');\nend;\n"
        "f := SharedForm;\nb := TButton(f.Components(0));\nb.OnClick := 'Clicked';\nb.ClickIt;\n"
        "own := TWinControl.Create(f);\nTButton.Create(own);\n"
        "QtFreesForm;\n"
        "try\n  b.ClickIt;\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;\n"
        "try\n  PrintLn(f.ComponentCount);\nexcept\n  on E: Exception do PrintLn(E.Message);\nend;\n"
        "own.Free;\nf.Free;\n");
    ASSERT_FALSE(P.HasErrors()) << P.MsgsText();
    P.Execute();
    std::string AOut = P.ResultText() + P.MsgsText();
    AOut.erase(std::remove(AOut.begin(), AOut.end(), '\r'), AOut.end());
    EXPECT_EQ(AOut, "clicked\nInvalid object reference\nInvalid object reference\n");
  }
  // The binding's instance went with the form: nothing is left to fire,
  // and its creator entry went too.
  (void)AButton;
  EXPECT_EQ(VCLCreatorCount(), 0u);
  AHost.SetScript(nullptr);
  AWrapper.SetScript(nullptr);
}

TEST(ClassBridge, SetTextsNameTheirMembersAndAnUnknownOneKeepsTheSet) {
  RegisterVCLClass(&TKinds::staticMetaObject, true);
  struct TCase {
    const char* Text;
    const char* Expected;
  };
  const TCase kCases[] = {
      {"fsApple,fsPear", "fsApple,fsPear\n"},
      {"[fsPear, fsApple]", "fsApple,fsPear\n"},
      {"fsapple,FSPLUM", "fsApple,fsPlum\n"},
      {"fsApple,,fsPear", "fsApple,fsPear\n"},
      {"", "\n"},
      {"[]", "\n"},
      // A misspelt member is an error, and the set stays as it was.
      {"fsApple,fsKiwi", "Ungültiges Eigenschaftselement: fsKiwi\nfsPlum\n"},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(
        RunScript(std::string("var k: TKinds;\nk := TKinds.Create(nil);\nk.ASet := 'fsPlum';\ntry\n  k.ASet := '") +
                  C.Text +
                  "';\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;\nPrintLn(k.ASet);\nk.Free;\n"),
        C.Expected);
  }
}

TEST(ClassBridge, VariantPropertiesKeepTheKindOfTheirValue) {
  RegisterVCLClass(&TKinds::staticMetaObject, true);
  struct TCase {
    const char* Value;
    const char* Expected;
  };
  // Adding a text to the value read back shows its kind: two texts join,
  // a number adds.
  const TCase kCases[] = {
      {"41", "42\n"},
      {"1.5", "2.5\n"},
      {"'41'", "411\n"},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Value);
    EXPECT_EQ(RunScript(std::string("var k: TKinds;\nvar v: Variant;\nk := TKinds.Create(nil);\nk.AVariant := ") +
                        C.Value + ";\nv := k.AVariant;\nPrintLn(v + '1');\nk.Free;\n"),
              C.Expected);
  }
}

TEST(ClassBridge, APropertyOfAnUnregisteredDescendantLeavesTheUnitUsable) {
  RegisterVCLClass(&TNode::staticMetaObject, true);
  EXPECT_EQ(RunScript("var n: TNode;\nn := TNode.Create(nil);\nn.Tag := 3;\nPrintLn(n.Tag);\nn.Free;\n"), "3\n");
}

TEST(ClassBridge, EnumerationPropertiesTakeOnlyTheirOwnValues) {
  RegisterVCLClass(&TKinds::staticMetaObject, true);
  struct TCase {
    const char* Value;
    const char* Expected;
  };
  const TCase kCases[] = {
      {"2", "2\n"},
      {"1", "1\n"},
      {"42", "42 ist kein gültiger Wert für TFruit\n0\n"},
      {"-1", "-1 ist kein gültiger Wert für TFruit\n0\n"},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Value);
    EXPECT_EQ(RunScript(std::string("var k: TKinds;\nk := TKinds.Create(nil);\ntry\n  k.AnEnum := ") + C.Value +
                        ";\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;\nPrintLn(k.AnEnum);\nk.Free;\n"),
              C.Expected);
  }
}

TEST(ClassBridge, PlainPropertiesRoundTripWhateverClassTheAccessorMeetsNext) {
  RegisterVCLClass(&TKinds::staticMetaObject, true);
  RegisterVCLClass(&TButton::staticMetaObject, true);
  RegisterVCLClass(&TEdit::staticMetaObject, true);
  struct TCase {
    const char* Script;
    const char* Expected;
  };
  const TCase kCases[] = {
      {"k.AnInteger := -7;\nPrintLn(k.AnInteger);", "-7\n"},
      {"k.AnInteger := 2147483647;\nPrintLn(k.AnInteger);", "2147483647\n"},
      {"k.ABoolean := True;\nPrintLn(k.ABoolean);\nk.ABoolean := False;\nPrintLn(k.ABoolean);", "True\nFalse\n"},
      {"k.AFloat := 2.5;\nPrintLn(k.AFloat * 2);", "5\n"},
      {"k.AString := 'Größe';\nPrintLn(k.AString + '!');\nPrintLn(k.ReadOnly);", "Größe!\nGröße\n"},
      {"k.AString := '';\nPrintLn('[' + k.AString + ']');", "[]\n"},
      // One inherited accessor meets objects of two classes in turn: each
      // keeps its own value.
      {"for i := 1 to 3 do begin\n  b.Left := i;\n  e.Left := 10 * i;\nend;\nPrintLn(b.Left);\nPrintLn(e.Left);",
       "3\n30\n"},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Script);
    EXPECT_EQ(RunScript(std::string("var k: TKinds;\nvar b: TButton;\nvar e: TEdit;\nvar i: Integer;\n"
                                    "k := TKinds.Create(nil);\nb := TButton.Create(nil);\ne := TEdit.Create(nil);\n") +
                        C.Script + "\nk.Free;\nb.Free;\ne.Free;\n"),
              C.Expected);
  }
}

// Outside the debugger a published property is read and written without a
// host call; each kind, each failure and each freed object must come out as
// the host call gives it (the values below are the host call's, which the
// debugger still runs).
TEST(ClassBridge, DirectPropertyAccessGivesWhatTheHostCallGives) {
  RegisterVCLClass(&TKinds::staticMetaObject, true);
  RegisterVCLClass(&TButton::staticMetaObject, true);
  struct TCase {
    const char* Script;
    const char* Expected;
  };
  const TCase kCases[] = {
      {"k.AnInteger := -7;\nPrintLn(k.AnInteger + 1);", "-6\n"},
      // The Integer parameter takes the Variant True as -1 before the
      // property sees it.
      {"v := True;\nk.AnInteger := v;\nPrintLn(k.AnInteger);", "-1\n"},
      {"v := 2.75;\nk.AnInteger := v;\nPrintLn(k.AnInteger);", "3\n"},
      {"k.ABoolean := True;\nif k.ABoolean then PrintLn('yes');\nk.ABoolean := False;\nPrintLn(k.ABoolean);",
       "yes\nFalse\n"},
      {"k.AnEnum := frPlum;\nPrintLn(k.AnEnum);", "2\n"},
      {"try\n  k.AnEnum := 7;\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;\nPrintLn(k.AnEnum);",
       "7 ist kein gültiger Wert für TFruit\n0\n"},
      {"k.AFloat := 1.25;\nPrintLn(k.AFloat * 2);\nk.AFloat := 3;\nPrintLn(k.AFloat / 2);", "2.5\n1.5\n"},
      {"k.AString := 'Größe';\nPrintLn(k.AString + '!');\nPrintLn(Length(k.ReadOnly));", "Größe!\n5\n"},
      {"v := 12;\nk.AString := v;\nPrintLn(k.AString + '3');", "123\n"},
      {"k.ASet := '[fsPlum, fsApple]';\nPrintLn(k.ASet);", "fsApple,fsPlum\n"},
      {"k.AVariant := 41;\nv := k.AVariant;\nPrintLn(v + 1);\nk.AVariant := 'a';\nPrintLn(k.AVariant + 'b');",
       "42\nab\n"},
      {"PrintLn(k.AClass = nil);\nk.AClass := b;\nPrintLn(b.ClassName);", "True\nTButton\n"},
      {"b.Caption := 'OK';\nb.Left := 5;\nPrintLn(b.Caption + IntToStr(b.Left));", "OK5\n"},
      // Self nil, Self freed by the script, and a native freed by its owner
      // under a living script object: as before, a VCLException.
      {"k2 := nil;\ntry\n  k2.AnInteger := 1;\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;\n"
       "try\n  PrintLn(k2.AnInteger);\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;",
       "Invalid object reference\nInvalid object reference\n"},
      {"k2 := TKinds.Create(nil);\nk2.AnInteger := 4;\nk2.Free;\n"
       "try\n  PrintLn(k2.AnInteger);\nexcept\n  on E: VCLException do PrintLn('VCLException: ' + E.Message);\nend;",
       "VCLException: Invalid object reference\n"},
      {"own := TKinds.Create(nil);\nk2 := TKinds.Create(own);\nk2.AnInteger := 4;\nown.Free;\n"
       "try\n  k2.AnInteger := 5;\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;\n"
       "try\n  PrintLn(k2.AString);\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;",
       "Invalid object reference\nInvalid object reference\n"},
      {"own := TKinds.Create(nil);\nk2 := TKinds.Create(own);\nk2.AnInteger := 4;\nown.Free;\n"
       "try\n  i := k2.AnInteger + 1;\nexcept\n  on E: VCLException do PrintLn(E.Message);\nend;",
       "Invalid object reference\n"},
      // Integer reads and writes in integer expressions, of properties that
      // are Integer and of ones that are not.
      {"k.AnInteger := 3;\ni := k.AnInteger * k.AnInteger;\nk.AnInteger := i - 1;\nPrintLn(k.AnInteger);\n"
       "k.AnEnum := frPlum;\ni := k.AnEnum + 1;\nPrintLn(i);\nb.Left := i * 2;\nPrintLn(b.Left - 1);",
       "8\n3\n5\n"},
      // Uncaught, it stops the run at the statement that reads.
      {"k2 := nil;\nPrintLn('before');\ni := k2.AnInteger;\nPrintLn('after');",
       "before\nRuntime Error: Invalid object reference [line: 9, column: 3]\n"},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Script);
    const std::string AText = std::string(
                                  "var k, k2, own: TKinds;\nvar b: TButton;\nvar v: Variant;\nvar i: Integer;\n"
                                  "k := TKinds.Create(nil);\nb := TButton.Create(nil);\n") +
                              C.Script + "\nk.Free;\nb.Free;\n";
    EXPECT_EQ(RunScript(AText), C.Expected);
  }
}
