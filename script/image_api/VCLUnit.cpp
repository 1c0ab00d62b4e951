// The unit "ClassWrapper" built from the registry for each compile, and the
// calls of its methods.

#include <QMetaProperty>
#include <QVariant>
#include <cctype>
#include <map>
#include <memory>
#include <set>

#include "script/image_api/VCLNative.h"
#include "script/image_api/VCLWrapper.h"

#include "script/engine/vsHostErrors.h"
#include "script/engine/vsHostObjects.h"

namespace vindral::vcl {

namespace {

std::string Upper(std::string S) {
  for (char& C : S) C = char(std::toupper(uint8_t(C)));
  return S;
}

QMetaProperty PublishedProperty(const QObject& AObject, const std::string& AName) {
  const QMetaObject* M = AObject.metaObject();
  const int At = M->indexOfProperty(AName.c_str());
  if (At < 0) throw EHostError(AName + " ist kein öffentliches Property von " + VCLClassName(M));
  return M->property(At);
}

// The members of a set text ("a,b", "[a, b]"; names without regard to
// case), empty ones skipped. An unknown name raises rather than clearing
// the set, so a misspelt member never loses the members already set.
int SetBits(const QMetaEnum& AType, const std::string& AText) {
  int ABits = 0;
  for (QByteArray AName : QByteArray::fromStdString(AText).split(',')) {
    AName = AName.replace('[', "").replace(']', "").trimmed();
    if (AName.isEmpty()) continue;
    int K = 0;
    while (K < AType.keyCount() && qstricmp(AType.key(K), AName.constData()) != 0) ++K;
    if (K == AType.keyCount()) throw EHostError("Ungültiges Eigenschaftselement: " + AName.toStdString());
    ABits |= AType.value(K);
  }
  return ABits;
}

// A Variant property holds what the script gave it, numbers as numbers, so
// a value read back keeps the kind it was written with.
Variant FromQVariant(const QVariant& V) {
  switch (V.metaType().id()) {
    case QMetaType::UnknownType:
      return Variant();
    case QMetaType::Bool:
      return Variant(V.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return Variant(int32_t(V.toInt()));
    case QMetaType::Double:
    case QMetaType::Float:
      return Variant(V.toDouble());
    default:
      return Variant(V.toString().toStdString());
  }
}

QVariant ToQVariant(const Variant& V) {
  switch (V.Kind()) {
    case TVarKind::Empty:
    case TVarKind::Null:
      return QVariant();
    case TVarKind::Boolean:
      return V.AsBoolean();
    case TVarKind::Integer:
      return V.AsInteger();
    case TVarKind::Float:
      return V.AsFloat();
    default:
      return QString::fromStdString(V.ToString());
  }
}

// A published property read or written by its kind.
Variant ReadByVariant(const QMetaProperty& P, TProgramInfo& I, QObject& O) {
  const QVariant V = P.read(&O);
  Variant AValue;
  if (P.isFlagType()) {
    AValue = Variant(P.enumerator().valueToKeys(V.toInt()).replace('|', ',').toStdString());
  } else if (P.isEnumType()) {
    AValue = Variant(int32_t(V.toInt()));
  } else if (P.metaType().flags() & QMetaType::PointerToQObject) {
    AValue = Variant(int32_t(ScriptObjectFor(I, qvariant_cast<QObject*>(V), &O)));
  } else {
    switch (P.metaType().id()) {
      case QMetaType::Bool:
        AValue = Variant(V.toBool());
        break;
      case QMetaType::Double:
      case QMetaType::Float:
        AValue = Variant(V.toDouble());
        break;
      case QMetaType::QString:
      case QMetaType::QByteArray:
      case QMetaType::QChar:
      case QMetaType::Char:
        AValue = Variant(V.toString().toStdString());
        break;
      case QMetaType::QVariant:
        AValue = FromQVariant(V);
        break;
      default:
        AValue = Variant(int32_t(V.toInt()));
        break;
    }
  }
  return AValue;
}

void WriteByVariant(const QMetaProperty& P, TProgramInfo& I, QObject& O, const Variant& AValue) {
  QVariant V;
  if (P.metaType().flags() & QMetaType::PointerToQObject) {
    QObject* ATarget = NativeOfId(I, AValue.AsInteger());
    // A native object of another class than the property's stays unset.
    if (ATarget && !ATarget->metaObject()->inherits(P.metaType().metaObject())) return;
    QVariant APtr(P.metaType(), nullptr);
    *static_cast<QObject**>(APtr.data()) = ATarget;
    P.write(&O, APtr);
    return;
  }
  if (P.isFlagType()) {
    V = SetBits(P.enumerator(), AValue.ToString());
  } else if (P.isEnumType() || P.metaType().id() == QMetaType::Int || P.metaType().id() == QMetaType::UInt ||
             P.metaType().id() == QMetaType::Short || P.metaType().id() == QMetaType::UShort) {
    const int32_t AOrdinal = AValue.Kind() == TVarKind::Boolean ? (AValue.BooleanValue() ? 1 : 0) : AValue.AsInteger();
    // A native enumeration holds only its own values: any other ordinal is
    // refused, not stored as a value the native type cannot have.
    if (P.isEnumType() && !P.enumerator().valueToKey(AOrdinal))
      throw EHostError(std::to_string(AOrdinal) + " ist kein gültiger Wert für " + P.enumerator().name());
    V = AOrdinal;
  } else {
    switch (P.metaType().id()) {
      case QMetaType::Bool:
        V = AValue.AsBoolean();
        break;
      case QMetaType::Double:
      case QMetaType::Float:
        V = AValue.AsFloat();
        break;
      case QMetaType::QString:
      case QMetaType::QByteArray:
      case QMetaType::QChar:
      case QMetaType::Char:
        V = QString::fromStdString(AValue.ToString());
        break;
      case QMetaType::QVariant:
        V = QVariant::fromValue(ToQVariant(AValue));
        break;
      default:
        return;  // class-typed properties take a script object's native object
    }
  }
  P.write(&O, V);
}

// The property of an accessor, resolved for the class of the object last
// met: a loop over one object pays the name lookup once, and a descendant
// that redeclares the property still gets its own.
enum TPublishedKind { pkInteger, pkBoolean, pkFloat, pkString, pkGeneral };

struct TPublishedAccess {
  const QMetaObject* Meta = nullptr;
  QMetaProperty Property;
  // The declaring class's own meta-call and the property's index there:
  // moc answers property calls in the static meta-call, so the chain of
  // qt_metacall overrides up to the declaring class is skipped.
  QMetaObject::Data::StaticMetacallFunction Call = nullptr;
  int Index = -1;
  TPublishedKind Kind = pkGeneral;
  bool ResultBoolean = false;

  const TPublishedAccess& For(const TVCLMethodResponseObj& M, const QObject& O) {
    if (O.metaObject() == Meta) return *this;
    Property = PublishedProperty(O, M.PublishedProperty);
    const QMetaObject* ADeclaring = Property.enclosingMetaObject();
    Index = Property.propertyIndex() - ADeclaring->propertyOffset();
    Call = ADeclaring->d.static_metacall;
    Meta = O.metaObject();
    Kind = pkGeneral;
    if (Call && !Property.isEnumType() && !Property.isFlagType()) switch (Property.metaType().id()) {
        case QMetaType::Int:
          Kind = pkInteger;
          break;
        case QMetaType::Bool:
          Kind = pkBoolean;
          break;
        case QMetaType::Double:
          Kind = pkFloat;
          break;
        case QMetaType::QString:
          Kind = pkString;
          break;
        default:
          break;
      }
    ResultBoolean = Upper(M.ResultType) == "BOOLEAN";
    return *this;
  }
};

// Reads a property of a plain type through the class's own meta-call,
// without a QVariant in between.
template <typename T>
T ReadDirect(QObject& O, const TPublishedAccess& A) {
  T AValue{};
  int AStatus = -1;
  void* AArgs[] = {&AValue, nullptr, &AStatus};
  A.Call(&O, QMetaObject::ReadProperty, A.Index, AArgs);
  return AValue;
}

template <typename T>
void WriteDirect(QObject& O, const TPublishedAccess& A, T AValue) {
  int AStatus = -1;
  int AFlags = 0;
  void* AArgs[] = {&AValue, nullptr, &AStatus, &AFlags};
  A.Call(&O, QMetaObject::WriteProperty, A.Index, AArgs);
}

void ReadPublished(const TVCLMethodResponseObj& M, TPublishedAccess& ACache, TProgramInfo& I, QObject& O,
                   Variant& AValue) {
  const TPublishedAccess& A = ACache.For(M, O);
  switch (A.Kind) {
    case pkInteger:
      AValue = Variant(int32_t(ReadDirect<int>(O, A)));
      break;
    case pkBoolean:
      AValue = Variant(ReadDirect<bool>(O, A));
      break;
    case pkFloat:
      AValue = Variant(ReadDirect<double>(O, A));
      break;
    case pkString:
      AValue = Variant(ReadDirect<QString>(O, A).toStdString());
      break;
    case pkGeneral:
      AValue = ReadByVariant(A.Property, I, O);
      break;
  }
  if (A.ResultBoolean) AValue = Variant(AValue.AsBoolean());
}

void WritePublished(const TVCLMethodResponseObj& M, TPublishedAccess& ACache, TProgramInfo& I, QObject& O,
                    const Variant& AValue) {
  const TPublishedAccess& A = ACache.For(M, O);
  switch (A.Kind) {
    case pkInteger:
      WriteDirect<int>(O, A, AValue.Kind() == TVarKind::Boolean ? (AValue.BooleanValue() ? 1 : 0) : AValue.AsInteger());
      break;
    case pkBoolean:
      WriteDirect<bool>(O, A, AValue.AsBoolean());
      break;
    case pkFloat:
      WriteDirect<double>(O, A, AValue.AsFloat());
      break;
    case pkString:
      WriteDirect<QString>(O, A, QString::fromStdString(AValue.ToString()));
      break;
    case pkGeneral:
      WriteByVariant(A.Property, I, O, AValue);
      break;
  }
}

// Runs a bridge method's native part; native failures reach scripts as
// VCLException with their message, the engine's own errors pass.
template <typename F>
auto Guarded(TProgramInfo& I, F&& AFunc) -> decltype(AFunc()) {
  try {
    return AFunc();
  } catch (const EScriptError&) {
    throw;
  } catch (const EScriptException&) {
    throw;
  } catch (const EFlowControl&) {
    throw;
  } catch (const std::exception& E) {
    RaiseScriptException(I, "VCLException", E.what());
  }
}

// The direct form of a published property's accessors: what the host call
// does, given the object and the value instead of a frame.
struct TPublishedDirect : TDirectAccess {
  const TVCLMethodResponseObj* Method = nullptr;
  std::shared_ptr<TPublishedAccess> Cache;
};

// The native object of Self, as NativeRefOf finds it.
QObject& SelfNative(TExternalObject* AExternal) {
  QObject* O = AExternal ? NativeOf(*AExternal) : nullptr;
  if (!O) RaiseNoExternalObject();
  return *O;
}

void ReadPublishedDirect(const TDirectAccess& A, TProgramInfo& I, TExternalObject* AExternal, Variant& AResult) {
  const auto& D = static_cast<const TPublishedDirect&>(A);
  Guarded(I, [&] { ReadPublished(*D.Method, *D.Cache, I, SelfNative(AExternal), AResult); });
}

bool ReadPublishedIntegerDirect(const TDirectAccess& A, TProgramInfo& I, TExternalObject* AExternal, int32_t& AResult) {
  const auto& D = static_cast<const TPublishedDirect&>(A);
  return Guarded(I, [&] {
    QObject& O = SelfNative(AExternal);
    const TPublishedAccess& P = D.Cache->For(*D.Method, O);
    if (P.Kind != pkInteger || P.ResultBoolean) return false;
    AResult = int32_t(ReadDirect<int>(O, P));
    return true;
  });
}

bool WritePublishedIntegerDirect(const TDirectAccess& A, TProgramInfo& I, TExternalObject* AExternal, int32_t AValue) {
  const auto& D = static_cast<const TPublishedDirect&>(A);
  return Guarded(I, [&] {
    QObject& O = SelfNative(AExternal);
    const TPublishedAccess& P = D.Cache->For(*D.Method, O);
    if (P.Kind != pkInteger) return false;
    WriteDirect<int>(O, P, AValue);
    return true;
  });
}

void WritePublishedDirect(const TDirectAccess& A, TProgramInfo& I, TExternalObject* AExternal, const Variant& AValue) {
  const auto& D = static_cast<const TPublishedDirect&>(A);
  Guarded(I, [&] { WritePublished(*D.Method, *D.Cache, I, SelfNative(AExternal), AValue); });
}

TMethodAttributes AttributesOf(int AAttribute) {
  switch (AAttribute) {
    case 1:
      return maVirtual;
    case 2:
      return maOverride;
    case 3:
      return maReintroduce;
    default:
      return 0;
  }
}

std::vector<TvsParam> ParamsOf(const TVCLMethodResponseObj& M) {
  std::vector<TvsParam> AParams;
  // "var Col" names a parameter by reference.
  for (size_t K = 0; K + 1 < M.Params.size(); K += 2)
    if (M.Params[K].rfind("var ", 0) == 0)
      AParams.push_back(TvsParam::Var(M.Params[K].substr(4), M.Params[K + 1]));
    else
      AParams.emplace_back(M.Params[K], M.Params[K + 1]);
  return AParams;
}

// The script names of every registered class, upper case.
void CollectClassNames(const TVCLClassTree& ANode, std::set<std::string>& ANames) {
  ANames.insert(Upper(ScriptClassName(ANode.RegisteredClass().VCLClass())));
  for (int K = 0; K < ANode.Count(); ++K) CollectClassNames(ANode.Children(K), ANames);
}

// A published property of a class that is not registered (a descendant of
// the declaring class nobody registered) has no script type; its accessors
// are left out, as one unknown type would fail the whole unit and with it
// every script.
bool HasScriptType(const TVCLMethodResponseObj& M, const std::set<std::string>& AClassNames) {
  if (M.PublishedProperty.empty()) return true;
  const std::string AType = Upper(M.ResultType);
  for (const char* ABasic : {"INTEGER", "BOOLEAN", "FLOAT", "STRING", "VARIANT"})
    if (AType == ABasic) return true;
  return AClassNames.count(AType) > 0;
}

void DeclareMembers(TvsClass& C, const TVCLRegisteredClass& R, const std::set<std::string>& AClassNames) {
  std::map<std::string, TvsProperty*> AProps;
  for (const auto& E : R.Methods()) {
    const TVCLMethodResponseObj* M = E.get();
    if (!HasScriptType(*M, AClassNames)) continue;
    auto ACache = std::make_shared<TPublishedAccess>();
    TMethodEvalEvent AEval = [M, ACache](TProgramInfo& I, TExternalObject& AExternal) {
      Guarded(I, [&] {
        if (M->Handler)
          M->Handler(*M, I, AExternal);
        else if (!M->PublishedProperty.empty() && M->Kind == vmkPropertyRead) {
          Variant AValue;
          ReadPublished(*M, *ACache, I, NativeRefOf(AExternal), AValue);
          I.SetResult(AValue);
        } else if (!M->PublishedProperty.empty()) {
          QObject& O = NativeRefOf(AExternal);
          // The accessor's one parameter, "VALUE".
          WritePublished(*M, *ACache, I, O, I.ParamValue(0));
        }
      });
    };
    std::shared_ptr<TPublishedDirect> ADirect;
    if (!M->Handler && !M->PublishedProperty.empty()) {
      // Shares the general form's cache: both resolve the same property.
      ADirect = std::make_shared<TPublishedDirect>();
      ADirect->Method = M;
      ADirect->Cache = ACache;
      if (M->Kind == vmkPropertyRead) {
        ADirect->Read = &ReadPublishedDirect;
        ADirect->ReadInteger = &ReadPublishedIntegerDirect;
      } else {
        ADirect->Write = &WritePublishedDirect;
        ADirect->WriteInteger = &WritePublishedIntegerDirect;
      }
    }
    const TMethodAttributes A = AttributesOf(M->Attribute);
    switch (M->Kind) {
      case vmkProcedure:
      case vmkPropertyWrite:
        C.AddMethod(M->Name, ParamsOf(*M), "", AEval, A).Direct = ADirect;
        break;
      case vmkFunction:
      case vmkPropertyRead:
        C.AddMethod(M->Name, ParamsOf(*M), M->ResultType, AEval, A).Direct = ADirect;
        break;
      case vmkConstructor:
        C.AddConstructor(M->Name, ParamsOf(*M), AEval, A);
        break;
      case vmkDestructor:
        C.AddDestructor(M->Name, AEval, A);
        break;
    }
    if (M->Kind != vmkPropertyRead && M->Kind != vmkPropertyWrite) continue;
    const std::string AName = Upper(M->Name.substr(4));
    TvsProperty*& P = AProps[AName];
    if (!P) P = &C.AddProperty(AName, M->ResultType, "", "");
    (M->Kind == vmkPropertyRead ? P->ReadAccess : P->WriteAccess) = M->Name;
  }
}

void DeclareClasses(TvsUnit& U, const TVCLClassTree& ANode, const std::string& AAncestor,
                    const std::set<std::string>& AClassNames) {
  const std::string AName = ScriptClassName(ANode.RegisteredClass().VCLClass());
  DeclareMembers(U.AddClass(AName, AAncestor), ANode.RegisteredClass(), AClassNames);
  for (int K = 0; K < ANode.Count(); ++K) DeclareClasses(U, ANode.Children(K), AName, AClassNames);
}

}  // namespace

void DeclareVCLUnit(TvsUnit& AUnit, bool WithConstants) {
  AUnit.Classes.Clear();
  AUnit.Constants.Clear();
  if (WithConstants) {
    // A value name two types share is the ordinal of the type that sorts
    // first, as it would be had each type's constants shadowed the next's.
    std::set<std::string> ASeen;
    for (const auto& [ATypeName, AType] : RegisteredTypes())
      for (size_t K = 0; K < AType.Names.size(); ++K)
        if (ASeen.insert(Upper(AType.Names[K])).second)
          AUnit.AddConstant(AType.Names[K], "Integer", Variant(int32_t(AType.Values[K])));
  }
  std::set<std::string> AClassNames;
  CollectClassNames(VCLClassTree(), AClassNames);
  DeclareClasses(AUnit, VCLClassTree(), "TObject", AClassNames);
  // Native exceptions reach scripts as this class; declared with the unit,
  // so once per compile and never piling up in the system table.
  AUnit.AddClass("VCLException", "Exception");
}

TVCLClassWrapper::~TVCLClassWrapper() {
  SetWrapper(nullptr);
}

void TVCLClassWrapper::SetWrapper(TVCLWrapper* AWrapper) {
  if (FWrapper) FWrapper->Unit().RemoveFreeNotification(this);
  FWrapper = AWrapper;
  if (!FWrapper) return;
  FWrapper->Unit().FreeNotification(this, [this] { FWrapper = nullptr; });
  if (!DesignMode) DoRegister();
}

void TVCLClassWrapper::DoRegister() {
  if (OnRegister) OnRegister(this);
}

TVCLWrapper::TVCLWrapper() {
  FUnit.OnBeforeGenerate = [](TvsUnit& AUnit) { DeclareVCLUnit(AUnit, true); };
}

}  // namespace vindral::vcl
