#pragma once
// The class bridge: a process-wide registry of native classes (façades over
// Qt objects, see VCLObject.h) with the script methods a host declares for
// them, the accessors of their published properties and the enumeration
// types whose value names become Integer constants. Every compile turns the
// registry into the unit "ClassWrapper": one script class per registered
// native class, arranged by native inheritance ("TVCLObject" for TObject),
// with methods, properties and constants, and the class "VCLException".

#include <QMetaEnum>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsHost.h"

namespace vindral::vcl {

using TVCLClass = const QMetaObject*;
struct TVCLMethodResponseObj;

// A handler routine of a bridge method: the method's entry, the call's host
// handle and the native object of Self (a constructor binds the new one).
using TVCLMethodHandler =
    std::function<void(const TVCLMethodResponseObj& AMethod, TProgramInfo& AInfo, TExternalObject& AExternal)>;

// The bridge's method kinds.
enum TVCLMethodKind { vmkProcedure, vmkFunction, vmkConstructor, vmkDestructor, vmkPropertyRead, vmkPropertyWrite };

// One script-visible method of a registered class. A published property's
// accessors carry the property's name and read or write it through Qt's
// meta-object information instead of a handler.
struct TVCLMethodResponseObj {
  std::string Name;
  TVCLMethodKind Kind = vmkProcedure;
  int Attribute = 0;                // 0 none, 1 virtual, 2 override, 3 reintroduce
  std::vector<std::string> Params;  // name, type, name, type, ...
  std::string ResultType;
  TVCLMethodHandler Handler;
  std::string PublishedProperty;  // set for the accessors of a published property
};

class TVCLRegisteredClass {
 public:
  // Lists the published properties of a TPersistent class.
  explicit TVCLRegisteredClass(TVCLClass AClass);
  TVCLClass VCLClass() const { return FClass; }
  // Sorted by name without regard to case; equal names are kept apart.
  const std::vector<std::unique_ptr<TVCLMethodResponseObj>>& Methods() const { return FMethods; }
  TVCLMethodResponseObj& AddMethod(std::unique_ptr<TVCLMethodResponseObj> AMethod);

 private:
  TVCLClass FClass;
  std::vector<std::unique_ptr<TVCLMethodResponseObj>> FMethods;
};

class TVCLClassTree {
 public:
  TVCLClassTree(TVCLClass AClass, TVCLClassTree* AParent);
  // The registered class of AClass, placed below its nearest registered
  // ancestor; registered descendants move below it, whatever the order.
  TVCLRegisteredClass& Add(TVCLClass AClass);
  int Count() const { return int(FChildren.size()); }
  TVCLClassTree& Children(int AIndex) const { return *FChildren.at(size_t(AIndex)); }
  // Raises "Die Klasse %s ist nicht registriert." for a name no child has.
  TVCLClassTree& Children(const std::string& AClassName) const;
  TVCLRegisteredClass& RegisteredClass() const { return *FRegisteredClass; }
  TVCLClassTree* Parent() const { return FParent; }

 private:
  std::unique_ptr<TVCLRegisteredClass> FRegisteredClass;
  TVCLClassTree* FParent;
  std::vector<std::unique_ptr<TVCLClassTree>> FChildren;
};

// One enumeration type: the value names and their ordinals.
struct TRegisteredType {
  std::vector<std::string> Names;
  std::vector<int> Values;
};

// The native class's name as the windowing library spells it, and the name
// of its script class.
std::string VCLClassName(TVCLClass AClass);
std::string ScriptClassName(TVCLClass AClass);

TVCLClassTree& VCLClassTree();
void RegisterVCLClass(TVCLClass AClass, bool WithAncestors);
void RegisterVCLMethodEx(TVCLClass AClass, const std::string& AName, TVCLMethodHandler AHandler,
                         const std::vector<std::string>& AParams, const std::string& AResultType, int AAttribute,
                         TVCLMethodKind AKind);
void RegisterVCLMethod(TVCLClass AClass, const std::string& AName, TVCLMethodHandler AHandler,
                       const std::vector<std::string>& AParams, const std::string& AResultType);
void RegisterVCLProcedure(TVCLClass AClass, const std::string& AName, TVCLMethodHandler AHandler,
                          const std::vector<std::string>& AParams);
// Either handler may be empty: a read-only or write-only property.
void RegisterVCLProperty(TVCLClass AClass, const std::string& AName, TVCLMethodHandler AReadHandler,
                         const std::string& ATypeName, TVCLMethodHandler AWriteHandler);
void RegisterEnumType(const QMetaEnum& AType);
// The registered enumeration types by name, sorted without regard to case.
const std::vector<std::pair<std::string, TRegisteredType>>& RegisteredTypes();

// Fills AUnit with the declarations of the unit "ClassWrapper" as the
// registry stands (replacing what it held).
void DeclareVCLUnit(TvsUnit& AUnit, bool WithConstants);

// The unit "ClassWrapper" as a component: attach it to a script component;
// each compile sees the registry as it stands then.
class TVCLWrapper {
 public:
  TVCLWrapper();
  TvsScriptComponent* Script() const { return FUnit.Script(); }
  void SetScript(TvsScriptComponent* AScript) { FUnit.SetScript(AScript); }
  TvsUnit& Unit() { return FUnit; }

 private:
  TvsUnit FUnit{"ClassWrapper"};
};

// A component that makes registrations once it is given a wrapper: its
// OnRegister event, and in subclasses (the control wrappers) their own
// after the inherited ones. Registering again changes nothing.
class TVCLClassWrapper {
 public:
  TVCLClassWrapper() = default;
  virtual ~TVCLClassWrapper();
  TVCLClassWrapper(const TVCLClassWrapper&) = delete;
  TVCLClassWrapper& operator=(const TVCLClassWrapper&) = delete;
  TVCLWrapper* Wrapper() const { return FWrapper; }
  void SetWrapper(TVCLWrapper* AWrapper);
  std::function<void(TVCLClassWrapper* Sender)> OnRegister;
  bool DesignMode = false;

 protected:
  virtual void DoRegister();

 private:
  TVCLWrapper* FWrapper = nullptr;
};

}  // namespace vindral::vcl
