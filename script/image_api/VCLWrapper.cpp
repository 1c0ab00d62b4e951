/*
 * Keeps the registry of native classes and enumerations from which the script unit is declared.
 * Classes form a tree that follows their inheritance, each node holding its methods sorted by
 * name. Adding a class also derives GET_ and SET_ accessors from its Qt properties, and a property
 * that names another class or enumeration registers that type in turn, so registration can
 * re-enter itself. Methods with handlers of their own join the same lists through
 * RegisterVCLMethodEx.
 */
#include "script/image_api/VCLWrapper.h"

#include <QMetaProperty>
#include <QVariant>
#include <algorithm>
#include <cctype>

#include "script/engine/vsHostErrors.h"
#include "script/image_api/VCLBaseRegistrations.h"
#include "script/image_api/VCLEvents.h"
#include "script/image_api/VCLNative.h"
#include "script/image_api/VCLPersistent.h"

namespace vindral::vcl {

namespace {

std::string Upper(std::string S) {
  // The cast keeps bytes above 127 from reaching toupper as negative values, which it does not
  // accept.
  for (char& C : S) C = char(std::toupper(uint8_t(C)));
  return S;
}

bool LessText(const std::string& A, const std::string& B) {
  return Upper(A) < Upper(B);
}

bool SameName(const std::string& A, const std::string& B) {
  return Upper(A) == Upper(B);
}

// Enumerations with these names count as Boolean in scripts, so RegisterEnumType does not list
// them and their values yield no constants.
bool IsBooleanName(const std::string& AName) {
  for (const char* B : {"Boolean", "WordBool", "ByteBool", "LongBool"})
    if (SameName(AName, B)) return true;
  return false;
}

struct TRegistry {
  TVCLClassTree Root{&TObject::staticMetaObject, nullptr};
  // Kept sorted by type name without regard to case; RegisterEnumType relies on this for its
  // binary search.
  std::vector<std::pair<std::string, TRegisteredType>> Types;
};

TRegistry& Registry() {
  static TRegistry ARegistry;
  // The base registrations run once, when the registry is first reached;
  // they reach it themselves, so the flag is set before they start. Like
  // all registration this runs in the GUI thread only.
  static bool ABased = false;
  if (!ABased) {
    ABased = true;
    RegisterVCLBase();
  }
  return ARegistry;
}

// The script type of a published property, or "" for a kind scripts do not
// see; registers the enumeration or class the type names.
std::string ScriptTypeOf(const QMetaProperty& P, TVCLClass AClass) {
  if (P.isEnumType()) {
    // Qt reports a flag type as an enumeration too, so this test must come before the plain
    // enumeration is handled.
    if (P.isFlagType()) return "String";  // a set: its members' names
    const QMetaEnum E = P.enumerator();
    if (IsBooleanName(E.enumName())) return "Boolean";
    RegisterEnumType(E);
    return "Integer";
  }
  const QMetaType T = P.metaType();
  switch (T.id()) {
    case QMetaType::Bool:
      return "Boolean";
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return "Integer";
    case QMetaType::Double:
    case QMetaType::Float:
      return "Float";
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
    case QMetaType::Char:
      return "String";
    case QMetaType::QVariant:
      return "Variant";
    default:
      break;
  }
  if (T.flags() & QMetaType::PointerToQObject) {
    const QMetaObject* K = T.metaObject();
    // Only pointers to TObject descendants become script classes; a property of another QObject
    // class gets no accessors.
    if (!K || !K->inherits(&TObject::staticMetaObject)) return "";
    // AClass is in the tree by now, and its descendants are left for their own registration. Two
    // classes that name each other do not recurse without end, as the second visit finds the first
    // class already in the tree.
    if (!K->inherits(AClass)) RegisterVCLClass(K, true);
    return ScriptClassName(K);
  }
  return "";
}

}  // namespace

std::string VCLClassName(TVCLClass AClass) {
  const std::string AName = AClass->className();
  // Cuts the namespace: "vindral::vcl::TControl" gives "TControl".
  const size_t At = AName.rfind("::");
  return At == std::string::npos ? AName : AName.substr(At + 2);
}

std::string ScriptClassName(TVCLClass AClass) {
  const std::string AName = VCLClassName(AClass);
  // DeclareVCLUnit declares the root class with "TObject" as its ancestor, so the root needs a
  // script name of its own.
  return AName == "TObject" ? "TVCLObject" : AName;
}

// ---- registered classes ----

TVCLRegisteredClass::TVCLRegisteredClass(TVCLClass AClass) : FClass(AClass) {}

TVCLMethodResponseObj& TVCLRegisteredClass::AddMethod(std::unique_ptr<TVCLMethodResponseObj> AMethod) {
  // upper_bound places a method after those of equal name, so overloads keep the order they were
  // registered in.
  const auto At = std::upper_bound(FMethods.begin(), FMethods.end(), AMethod->Name,
                                   [](const std::string& N, const auto& M) { return LessText(N, M->Name); });
  // The list holds pointers, so the returned reference, and the method pointers DeclareMembers
  // keeps, stay valid when later inserts move the elements.
  return **FMethods.insert(At, std::move(AMethod));
}

namespace {

// The accessors of AClass's own published properties, from the last name to
// the first; properties its parent publishes belong to the parent's entry.
void AddPublishedProperties(TVCLRegisteredClass& R) {
  TVCLClass AClass = R.VCLClass();
  if (!AClass->inherits(&TPersistent::staticMetaObject)) return;
  std::vector<QMetaProperty> AProps;
  for (int I = 0; I < AClass->propertyCount(); ++I) AProps.push_back(AClass->property(I));
  std::stable_sort(AProps.begin(), AProps.end(),
                   [](const QMetaProperty& A, const QMetaProperty& B) { return LessText(A.name(), B.name()); });
  // AddMethod sorts the accessors anyway; the direction of this walk decides in which order
  // ScriptTypeOf registers the types it meets.
  for (auto It = AProps.rbegin(); It != AProps.rend(); ++It) {
    const QMetaProperty& P = *It;
    // property() also counts inherited properties. One that the class redeclares is skipped as
    // well, since the parent's accessor looks the name up in the class of the actual object.
    if (AClass->superClass() && AClass->superClass()->indexOfProperty(P.name()) >= 0) continue;
    // Scripts see an event as a string, the name of its handler. These accessors carry a Handler,
    // so DeclareMembers gives them no direct access.
    if (IsEventType(P.metaType())) {
      const std::string AEvent = P.name();
      auto AGet = std::make_unique<TVCLMethodResponseObj>();
      AGet->Name = "GET_" + AEvent;
      AGet->Kind = vmkPropertyRead;
      AGet->ResultType = "String";
      // The name is captured by value because the handler outlives this loop.
      AGet->Handler = [AEvent](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
        ResultStr(I, VCLEventHandlerName(AEvent, &NativeRefOf(AExternal)));
      };
      R.AddMethod(std::move(AGet));
      auto ASet = std::make_unique<TVCLMethodResponseObj>();
      ASet->Name = "SET_" + AEvent;
      ASet->Kind = vmkPropertyWrite;
      ASet->Params = {"Value", "String"};
      ASet->ResultType = "String";
      ASet->Handler = [AEvent](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
        SetVCLEventHandler(I, AEvent, I.GetValueAsString("Value"), &NativeRefOf(AExternal));
      };
      R.AddMethod(std::move(ASet));
      continue;
    }
    const std::string AType = ScriptTypeOf(P, AClass);
    if (AType.empty()) continue;
    if (P.isReadable()) {
      auto M = std::make_unique<TVCLMethodResponseObj>();
      M->Name = std::string("GET_") + P.name();
      M->Kind = vmkPropertyRead;
      M->ResultType = AType;
      // With no Handler set, this name is what makes DeclareMembers read or write the Qt property.
      // A writable int property Left, say, gets GET_Left returning Integer and SET_Left taking
      // VALUE as Integer.
      M->PublishedProperty = P.name();
      R.AddMethod(std::move(M));
    }
    if (P.isWritable()) {
      auto M = std::make_unique<TVCLMethodResponseObj>();
      M->Name = std::string("SET_") + P.name();
      M->Kind = vmkPropertyWrite;
      M->Params = {"VALUE", AType};
      // The property's type when it has no read accessor.
      M->ResultType = AType;
      M->PublishedProperty = P.name();
      R.AddMethod(std::move(M));
    }
  }
}

}  // namespace

// ---- the class tree ----

TVCLClassTree::TVCLClassTree(TVCLClass AClass, TVCLClassTree* AParent)
    : FRegisteredClass(std::make_unique<TVCLRegisteredClass>(AClass)), FParent(AParent) {}

// Finds or creates the entry of AClass, which must be this node's class or descend from it. The
// search goes down to the nearest registered ancestor, and the new node is hung there.
TVCLRegisteredClass& TVCLClassTree::Add(TVCLClass AClass) {
  if (AClass == FRegisteredClass->VCLClass()) return *FRegisteredClass;
  for (const auto& C : FChildren) {
    TVCLClass AChild = C->FRegisteredClass->VCLClass();
    if (AClass == AChild) return *C->FRegisteredClass;
    if (AClass->inherits(AChild)) return C->Add(AClass);
  }
  auto ANode = std::make_unique<TVCLClassTree>(AClass, this);
  std::vector<std::unique_ptr<TVCLClassTree>> AStay;
  // Children that descend from the new class move below it, so the order of registration does not
  // matter to the nesting. If TWinControl sits under the root and TControl is added, TWinControl
  // ends up under TControl.
  for (auto& C : FChildren) {
    if (C->FRegisteredClass->VCLClass()->inherits(AClass)) {
      // The child node itself stays at its address, so its own children's parent pointers remain
      // right and only this one changes.
      C->FParent = ANode.get();
      ANode->FChildren.push_back(std::move(C));
    } else {
      AStay.push_back(std::move(C));
    }
  }
  FChildren = std::move(AStay);
  // Taken before ANode is moved from; the entry is held by pointer and stays put even if the call
  // below rearranges the tree.
  TVCLRegisteredClass& AResult = *ANode->FRegisteredClass;
  FChildren.push_back(std::move(ANode));
  // Listed once the node is in place: a property naming a class registers
  // that class, which must find this one already in the tree.
  AddPublishedProperties(AResult);
  return AResult;
}

// Searches the direct children only, by native class name without namespace or case, and raises if
// there is none.
TVCLClassTree& TVCLClassTree::Children(const std::string& AClassName) const {
  for (const auto& C : FChildren)
    if (SameName(VCLClassName(C->FRegisteredClass->VCLClass()), AClassName)) return *C;
  throw EHostError("Die Klasse " + AClassName + " ist nicht registriert.");
}

// ---- registration ----

TVCLClassTree& VCLClassTree() {
  return Registry().Root;
}

void RegisterVCLClass(TVCLClass AClass, bool WithAncestors) {
  if (!AClass || AClass == &TObject::staticMetaObject) return;
  // Ancestors go first, up to TObject, which is the root already. Without them, inherited
  // properties get no accessors here, as AddPublishedProperties leaves those to the ancestors.
  if (WithAncestors) RegisterVCLClass(AClass->superClass(), true);
  VCLClassTree().Add(AClass);
}

void RegisterVCLMethodEx(TVCLClass AClass, const std::string& AName, TVCLMethodHandler AHandler,
                         const std::vector<std::string>& AParams, const std::string& AResultType, int AAttribute,
                         TVCLMethodKind AKind) {
  RegisterVCLClass(AClass, true);
  // The class is in the tree by now, so Add only looks up its entry; for TObject it returns the
  // root's.
  TVCLRegisteredClass& R = VCLClassTree().Add(AClass);
  // The same declaration again (a wrapper attached a second time) changes
  // nothing, instead of a duplicate the compiler would refuse.
  for (const auto& E : R.Methods())
    if (SameName(E->Name, AName) && E->Kind == AKind && E->Params == AParams && E->ResultType == AResultType) return;
  // A declaration with other parameters, result type or kind is added beside the earlier one.
  // AAttribute is not compared, so a repeat that differs only there keeps the first attribute and
  // handler.
  auto M = std::make_unique<TVCLMethodResponseObj>();
  M->Name = AName;
  M->Kind = AKind;
  M->Attribute = AAttribute;
  M->Params = AParams;
  M->ResultType = AResultType;
  M->Handler = std::move(AHandler);
  R.AddMethod(std::move(M));
}

void RegisterVCLMethod(TVCLClass AClass, const std::string& AName, TVCLMethodHandler AHandler,
                       const std::vector<std::string>& AParams, const std::string& AResultType) {
  // An empty result type is what makes the method a procedure.
  RegisterVCLMethodEx(AClass, AName, std::move(AHandler), AParams, AResultType, 0,
                      AResultType.empty() ? vmkProcedure : vmkFunction);
}

void RegisterVCLProcedure(TVCLClass AClass, const std::string& AName, TVCLMethodHandler AHandler,
                          const std::vector<std::string>& AParams) {
  RegisterVCLMethod(AClass, AName, std::move(AHandler), AParams, "");
}

void RegisterVCLProperty(TVCLClass AClass, const std::string& AName, TVCLMethodHandler AReadHandler,
                         const std::string& ATypeName, TVCLMethodHandler AWriteHandler) {
  // Either handler may be empty, giving a read-only or write-only property. DeclareMembers strips
  // the four-character prefix and joins both accessors into one property.
  if (AReadHandler)
    RegisterVCLMethodEx(AClass, "GET_" + AName, std::move(AReadHandler), {}, ATypeName, 0, vmkPropertyRead);
  if (AWriteHandler)
    RegisterVCLMethodEx(AClass, "SET_" + AName, std::move(AWriteHandler), {"Value", ATypeName}, ATypeName, 0,
                        vmkPropertyWrite);
}

void RegisterEnumType(const QMetaEnum& AType) {
  const std::string AName = AType.enumName();
  if (IsBooleanName(AName)) return;
  auto& ATypes = Registry().Types;
  const auto At = std::lower_bound(ATypes.begin(), ATypes.end(), AName,
                                   [](const auto& E, const std::string& N) { return LessText(E.first, N); });
  // The first registration of a name stays. Many properties may share one enumeration, so repeated
  // calls are normal.
  if (At != ATypes.end() && SameName(At->first, AName)) return;
  TRegisteredType T;
  for (int K = 0; K < AType.keyCount(); ++K) {
    T.Names.emplace_back(AType.key(K));
    T.Values.push_back(AType.value(K));
  }
  // Inserting at the found position keeps the order, which DeclareVCLUnit uses to decide which
  // type supplies a value name that two types share.
  ATypes.insert(At, {AName, std::move(T)});
}

const std::vector<std::pair<std::string, TRegisteredType>>& RegisteredTypes() {
  return Registry().Types;
}

}  // namespace vindral::vcl
