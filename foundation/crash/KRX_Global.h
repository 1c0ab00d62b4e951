#pragma once
// Object descriptions for exception reports, and small helpers of the
// exception handler: an error box, a careful free, indenting of continuation
// lines, the stored form of a path and the text form of typed values.

#include <QObject>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

namespace vindral {

inline constexpr const char* kKrxNotAvailable = "<N/A>";

// An object the handler describes: a Qt object (a component: it has a name
// and a class chain of its own) or any other C++ object with its run-time
// type. Empty when no object is given.
class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(std::nullptr_t) {}
  template <class T>
  ObjectRef(const T* object) {
    if (!object) return;
    if constexpr (std::is_base_of_v<QObject, T>) {
      FQObject = object;
    }
    if constexpr (std::is_polymorphic_v<T>) {
      FType = &typeid(*object);
    } else {
      FType = &typeid(T);
    }
  }
  // The exception object of an exception pointer, with its thrown type.
  static ObjectRef OfException(const std::exception_ptr& E);

  bool Empty() const { return !FType && !FQObject; }
  const QObject* QtObject() const { return FQObject; }
  const std::type_info* Type() const { return FType; }

 private:
  const QObject* FQObject = nullptr;
  const std::type_info* FType = nullptr;
};

// The class name of a C++ type as the program spells it: demangled, without
// the project's own namespace.
std::string KRXClassName(const std::type_info& type);
// The name of the type's first base class, empty for a class without one.
std::string KRXParentClassName(const std::type_info& type);

class TKRXObjectInfos {
 public:
  void Describe(ObjectRef Obj);

  ObjectRef Obj;
  std::string Name = kKrxNotAvailable;
  std::string ClassName = kKrxNotAvailable;
  std::string ParentClassName = kKrxNotAvailable;
  std::string Description = kKrxNotAvailable;
  std::string ClassChain = kKrxNotAvailable;
};

std::string ObjectDescription(ObjectRef Obj);

// Text with NextIndent copies of Ch after every CR LF (a CR LF at the very
// end gets them too) and FirstIndent copies in front.
void IndentLines(const std::string& Text, int FirstIndent, int NextIndent, std::string& Result, char Ch = ' ');

// The path with every existing folder and file name in the form the file
// system stores (Linux keeps names as given, so only links are not
// resolved and the existing part is checked level by level).
std::string LongPathName(const std::string& Path);

// Logs Msg as an ERROR entry, shows it in an error box with the application
// title as caption, optionally ends the program (Mode 0: asks the
// application to quit, Mode 1: at once), and raises the silent abort.
[[noreturn]] void ErrorBox(const std::string& Msg, bool Terminate = false, uint8_t Mode = 0);

// Frees the object held in the pointer and clears it. An error of its
// destructor shows
// "Fehler beim Zerstören des Objektes [...]" in the error box and raises
// the silent abort.
template <class T>
void SafeFree(std::unique_ptr<T>& Obj);
void SafeFreeReport(const std::string& description, const std::string& message);
std::string SafeFreeDescription(ObjectRef Obj);

// One element of a list of typed values, as guarded procedures record their
// parameters.
struct TKRXCharPointer {
  const char* Text;
};
struct TKRXClassRef {
  const std::type_info* Type;
};
struct TKRXVariantValue {};
struct TKRXInterfaceValue {};
using TVarRec = std::variant<int32_t, bool, char, char32_t, double, std::string, const void*, TKRXCharPointer,
                             ObjectRef, TKRXClassRef, TKRXVariantValue, TKRXInterfaceValue, int64_t>;

std::string FormatValue(const TVarRec& Value);

// The system's general number format with the program's German decimal comma.
std::string FloatToGeneralText(double value);

template <class T>
void SafeFree(std::unique_ptr<T>& Obj) {
  if (!Obj) return;
  std::string description = SafeFreeDescription(ObjectRef(Obj.get()));
  T* doomed = Obj.release();
  try {
    delete doomed;  // a destructor declared noexcept(false) may raise here
  } catch (const std::exception& e) {
    SafeFreeReport(description, e.what());
  }
}

}  // namespace vindral
