/*
 * Gives scripts the basic members of native components: creation and destruction, the class name,
 * the parent control and the owner's component list. Each handler finds the native QObject behind
 * the script object, works on it and hands a result back through the program info. Ownership is
 * Qt's parent-child relation: the component list is not stored but gathered from the children on
 * each call, so index, count and search agree with one another, and a component is moved by adding
 * children again.
 */
#include "script/image_api/VCLBaseRegistrations.h"

#include <algorithm>

#include "script/engine/vsHostErrors.h"
#include "script/engine/vsHostObjects.h"
#include "script/image_api/VCLNative.h"
#include "script/image_api/VCLWinControl.h"
#include "script/image_api/VCLWrapper.h"

namespace vindral::vcl {

namespace {

// Searches depth first, a class before its descendants, and compares script names exactly. Null
// means that no registered class has the name.
const TVCLRegisteredClass* FindRegistered(const TVCLClassTree& ANode, const std::string& AScriptName) {
  if (ScriptClassName(ANode.RegisteredClass().VCLClass()) == AScriptName) return &ANode.RegisteredClass();
  for (int K = 0; K < ANode.Count(); ++K)
    if (const TVCLRegisteredClass* R = FindRegistered(ANode.Children(K), AScriptName)) return R;
  return nullptr;
}

// The components N owns, in the order they were made.
std::vector<TComponent*> OwnedComponents(QObject& N) {
  std::vector<TComponent*> AList;
  // Children that are not components are left out, so positions here can differ from those in
  // children().
  for (QObject* C : N.children())
    if (auto* AComponent = qobject_cast<TComponent*>(C)) AList.push_back(AComponent);
  return AList;
}

// Moves N to AIndex of its owner's component list, clamped to the list, as
// the native setter does; a component without an owner has no place to move.
// Qt keeps children in the order they were added, so N and the components
// after its new place are added again in the new order.
void SetComponentIndex(QObject& N, int AIndex) {
  QObject* AOwner = N.parent();
  if (!AOwner) return;
  std::vector<TComponent*> AList = OwnedComponents(*AOwner);
  const auto At = std::find(AList.begin(), AList.end(), &N);
  // N is among its parent's children, so it is missing from the list only when it is no
  // TComponent.
  if (At == AList.end()) return;
  const int ACurrent = int(At - AList.begin());
  AIndex = std::clamp(AIndex, 0, int(AList.size()) - 1);
  if (AIndex == ACurrent) return;
  // Taken out before erase, which invalidates the iterator.
  TComponent* AMoved = *At;
  AList.erase(At);
  AList.insert(AList.begin() + AIndex, AMoved);
  // Components before the smaller of both places keep their order and stay untouched. Moving the
  // last of a, b, c, d to index 1 gives a, d, b, c, and only d, b and c are added again.
  for (size_t K = size_t(std::min(AIndex, ACurrent)); K < AList.size(); ++K) {
    // setParent does nothing when the parent stays the same, so the component must be detached
    // first to end up last among the children.
    AList[K]->setParent(nullptr);
    AList[K]->setParent(AOwner);
  }
}

// Constructors make a native object of the class the script names.
void CreateComponent(const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
  // One handler serves all component classes: the class comes from Self, not from where Create was
  // registered.
  const std::string AClass = ScriptClassOf(I, I.GetValue("Self").AsInteger());
  const TVCLRegisteredClass* R = FindRegistered(VCLClassTree(), AClass);
  // A class the tree does not know gets a plain TComponent as its native object.
  const QMetaObject* M = R ? R->VCLClass() : &TComponent::staticMetaObject;
  QObject* AOwner = NativeOfId(I, I.GetValue("OWNER").AsInteger());
  // A missing owner is allowed, but an existing one must be a component.
  if (AOwner && !qobject_cast<TComponent*>(AOwner)) throw EHostError("Fehler bei Owner");
  // newInstance needs an invokable constructor taking a QObject*, and returns null for a class
  // without one.
  QObject* ANew = M->newInstance(Q_ARG(QObject*, AOwner));
  if (!ANew) throw EHostError("Die Klasse " + VCLClassName(M) + " ist nicht registriert.");
  AExternal = OwnNative(ANew);
}

}  // namespace

void RegisterVCLBase() {
  // Destroy frees the native object with its script object.
  VCLClassTree().RegisteredClass().AddMethod(std::make_unique<TVCLMethodResponseObj>(
      TVCLMethodResponseObj{"Destroy",
                            vmkDestructor,
                            2,
                            {},
                            "",
                            [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
                              // The wrappers must go first, because N is no longer valid once
                              // FreeNative has run.
                              if (QObject* N = NativeOf(AExternal)) DestroyVCLWrappersOf(N, I);
                              FreeNative(AExternal);
                            },
                            ""}));
  RegisterVCLClass(&TWinControl::staticMetaObject, true);
  RegisterVCLMethodEx(&TComponent::staticMetaObject, "Create", CreateComponent, {"OWNER", "TComponent"}, "", 1,
                      vmkConstructor);
  RegisterVCLProperty(&TObject::staticMetaObject, "ClassName",
                      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
                        // Read from the live object's meta-object, so it names the actual class
                        // and not the one the property is registered on.
                        ResultStr(I, VCLClassName(NativeRefOf(AExternal).metaObject()));
                      },
                      "String", {});
  RegisterVCLProperty(
      &TControl::staticMetaObject, "Parent",
      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
        // The parent control is a separate relation from the owner, which is the QObject parent.
        // An object that is no control reports a null parent.
        auto* C = qobject_cast<TControl*>(&NativeRefOf(AExternal));
        Result(I, Variant(int32_t(ScriptObjectFor(I, C ? C->Parent() : nullptr, C))));
      },
      "TWinControl",
      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
        // A value that stands for no TWinControl reaches SetParent as null.
        if (auto* C = qobject_cast<TControl*>(&NativeRefOf(AExternal)))
          C->SetParent(qobject_cast<TWinControl*>(NativeOfId(I, I.GetValue("Value").AsInteger())));
      });
  RegisterVCLProperty(&TComponent::staticMetaObject, "ComponentCount",
                      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
                        Result(I, Variant(int32_t(OwnedComponents(NativeRefOf(AExternal)).size())));
                      },
                      "Integer", {});
  RegisterVCLProperty(
      &TComponent::staticMetaObject, "ComponentIndex",
      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
        QObject& N = NativeRefOf(AExternal);
        // Stays -1 for a component without an owner.
        int AIndex = -1;
        if (N.parent()) {
          const std::vector<TComponent*> AList = OwnedComponents(*N.parent());
          for (size_t K = 0; K < AList.size(); ++K)
            if (AList[K] == &N) AIndex = int(K);
        }
        Result(I, Variant(int32_t(AIndex)));
      },
      "Integer",
      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
        SetComponentIndex(NativeRefOf(AExternal), I.GetValue("Value").AsInteger());
      });
  RegisterVCLMethod(
      &TComponent::staticMetaObject, "Components",
      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
        const std::vector<TComponent*> AList = OwnedComponents(NativeRefOf(AExternal));
        const int32_t AIndex = I.GetValue("INDEX").AsInteger();
        // The negative test comes first because the cast would turn such an index into a huge
        // number. With 3 components, 0 to 2 are valid.
        if (AIndex < 0 || size_t(AIndex) >= AList.size())
          throw EHostError("EListError", "Listenindex überschreitet das Maximum (" + std::to_string(AIndex) + ")");
        Result(I, Variant(int32_t(ScriptObjectFor(I, AList[size_t(AIndex)], &NativeRefOf(AExternal)))));
      },
      {"INDEX", "Integer"}, "TComponent");
  RegisterVCLMethod(
      &TComponent::staticMetaObject, "FindComponent",
      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
        const QString AName = QString::fromStdString(I.GetValueAsString("AName"));
        QObject* AFound = nullptr;
        // Looks only at directly owned components, ignoring case; of several with the same name
        // the first in list order wins, and without a match AFound stays null.
        for (TComponent* C : OwnedComponents(NativeRefOf(AExternal)))
          if (C->Name().compare(AName, Qt::CaseInsensitive) == 0) {
            AFound = C;
            break;
          }
        Result(I, Variant(int32_t(ScriptObjectFor(I, AFound, &NativeRefOf(AExternal)))));
      },
      {"AName", "String"}, "TComponent");
}

}  // namespace vindral::vcl
