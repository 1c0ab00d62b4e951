/*
 * Builds the texts that exception reports show, and the error box. Class names and inheritance
 * chains come from the run-time type data of the Itanium C++ ABI: an ObjectRef carries the type,
 * FirstBase climbs from it one base at a time, and KRXClassName spells each step. Describe joins
 * these into one description, which FormatValue also uses for objects among typed values. ErrorBox
 * stands at the end of the path for failed destructors and does not return to its caller.
 */
#include "foundation/crash/KRX_Global.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/crash/KRX_MapFile.h"
#include "foundation/crash/KRX_System.h"
#include "foundation/crash/KRX_UserInterface.h"
#include "foundation/crash/SysExceptions.h"
#include "foundation/text/Utf8Text.h"

namespace vindral {

namespace {

// Falls back to the mangled name when demangling fails. The text comes from malloc, so it must go
// back through free.
std::string Demangled(const char* mangled) {
  int status = 0;
  std::string name = mangled;
  if (char* text = abi::__cxa_demangle(mangled, nullptr, nullptr, &status)) {
    if (status == 0) name = text;
    std::free(text);
  }
  return name;
}

bool DerivesFromTObject(const abi::__class_type_info* type);

// The base that leads to the run-time library's root object when a class has
// several (an exception class derives from the standard exception too).
const abi::__class_type_info* FirstBase(const std::type_info& type) {
  // The ABI has one type class for a single public, non-virtual base and another for all other
  // classes with bases. A class without bases, or a type that is no class, matches neither and
  // gives null.
  if (auto* single = dynamic_cast<const abi::__si_class_type_info*>(&type)) return single->__base_type;
  if (auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&type)) {
    if (multiple->__base_count == 0) return nullptr;
    // For a class derived from std::exception first and a TObject descendant second, this picks
    // the second; when no base leads to TObject, the first one listed counts.
    for (unsigned i = 0; i < multiple->__base_count; ++i)
      if (DerivesFromTObject(multiple->__base_info[i].__base_type)) return multiple->__base_info[i].__base_type;
    return multiple->__base_info[0].__base_type;
  }
  return nullptr;
}

// Compares the printed name, and the type itself counts as well. It calls FirstBase, which calls
// back here for classes with several bases; each such call looks at a base, so the recursion moves
// towards the root.
bool DerivesFromTObject(const abi::__class_type_info* type) {
  for (int depth = 0; type && depth < 64; ++depth) {
    if (KRXClassName(*type) == "TObject") return true;
    type = FirstBase(*type);
  }
  return false;
}

}  // namespace

std::string KRXClassName(const std::type_info& type) {
  std::string name = Demangled(type.name());
  // Each prefix is taken off once and in this order, so "vindral::(anonymous namespace)::TItem"
  // becomes "TItem". Only the front is cut: a namespace inside template arguments stays.
  for (const char* prefix : {"vindral::", "(anonymous namespace)::"})
    if (name.rfind(prefix, 0) == 0) name.erase(0, std::strlen(prefix));
  return name;
}

std::string KRXParentClassName(const std::type_info& type) {
  const abi::__class_type_info* base = FirstBase(type);
  return base ? KRXClassName(*base) : std::string();
}

// The type behind an exception pointer can only be read while the exception is being handled,
// hence the rethrow. The result refers to the type data, which live as long as the program, and
// not to the exception object, so it stays usable after the catch block ends.
ObjectRef ObjectRef::OfException(const std::exception_ptr& E) {
  ObjectRef ref;
  if (!E) return ref;
  try {
    std::rethrow_exception(E);
  } catch (const std::exception& e) {
    // typeid on a reference to a polymorphic class gives the type that was thrown, not
    // std::exception.
    ref.FType = &typeid(e);
  } catch (...) {
    // Covers thrown values outside std::exception, such as an int or a class of its own.
    ref.FType = abi::__cxa_current_exception_type();
  }
  return ref;
}

void TKRXObjectInfos::Describe(ObjectRef AObj) {
  // All texts start again from the placeholder, so one instance can describe several objects in
  // turn and an empty reference leaves no trace of the last one.
  Name = ClassName = ParentClassName = ClassChain = Description = kKrxNotAvailable;
  Obj = AObj;
  if (!AObj.Empty()) {
    try {
      if (const std::type_info* type = AObj.Type()) {
        ClassName = KRXClassName(*type);
      } else if (const QObject* object = AObj.QtObject()) {
        ClassName = object->metaObject()->className();
      }
      if (const QObject* object = AObj.QtObject()) {
        std::string name = object->objectName().toStdString();
        Name = name.empty() ? std::string(kKrxUnknown) : name;
      }
      if (const std::type_info* type = AObj.Type()) {
        if (const abi::__class_type_info* parent = FirstBase(*type)) {
          ParentClassName = KRXClassName(*parent);
          ClassChain = ClassName + " > " + ParentClassName;
          // For TChild from TBase from TObject the chain reads "TChild > TBase > TObject". At a
          // class with several bases it follows the one FirstBase picks.
          for (const abi::__class_type_info* up = FirstBase(*parent); up; up = FirstBase(*up))
            ClassChain += " > " + KRXClassName(*up);
        }
      }
    } catch (...) {
    }
  }
  // Stands outside the try block, so even an empty reference or a failed lookup gives a complete
  // line: "<N/A>: <N/A> ( <N/A> )".
  Description = Name + ": " + ClassName + " ( " + ParentClassName + " )";
}

std::string ObjectDescription(ObjectRef Obj) {
  TKRXObjectInfos infos;
  infos.Describe(Obj);
  return infos.Description;
}

// Result is overwritten before Text is read, so the two must not be the same string. Negative
// indents count as 0. With indents 1 and 3, "a", CR LF, "b" gives one space and "a", CR LF, then
// three spaces and "b".
void IndentLines(const std::string& Text, int FirstIndent, int NextIndent, std::string& Result, char Ch) {
  std::string next(static_cast<size_t>(std::max(NextIndent, 0)), Ch);
  Result.assign(static_cast<size_t>(std::max(FirstIndent, 0)), Ch);
  for (size_t i = 0; i < Text.size(); ++i) {
    Result += Text[i];
    // Only the pair CR LF starts an indented line; a CR or LF alone is copied like any other
    // character.
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') {
      Result += '\n';
      ++i;
      Result += next;
    }
  }
}

std::string LongPathName(const std::string& Path) {
  // Linux stores every name as it was given and has no short forms; only the
  // closing separator goes, as the stored form of a folder has none.
  std::string result = Path;
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

// The log entry comes first, so it is made before the box waits for the user. With Terminate and
// Mode 0 the application is only asked to quit, and the abort still unwinds the caller.
void ErrorBox(const std::string& Msg, bool Terminate, uint8_t Mode) {
  if (TKRXApplication* application = KRXApplication()) application->Log->AddLine(kKrxLogError, Msg);
  IKRXUserInterface& ui = KRXUserInterface();
  ui.BringToFront();
  ui.MessageBox(Msg, ui.ApplicationTitle(), TKRXMessageIcon::Error);
  if (Terminate) {
    if (Mode == 1) {
      // _Exit runs no destructors and no exit handlers, so the log has to be saved by hand before
      // it.
      if (TKRXApplication* application = KRXApplication()) application->Log->SaveQuiet();
      std::_Exit(1);
    }
    if (Mode == 0) ui.Terminate();
  }
  Abort();
}

// Must be called while the object still lives, as SafeFree does before its delete. A failure gives
// an empty text, which SafeFreeReport replaces by the marker for unknown.
std::string SafeFreeDescription(ObjectRef Obj) {
  try {
    std::string description;
    if (const QObject* object = Obj.QtObject()) description = object->objectName().toStdString() + ": ";
    if (const std::type_info* type = Obj.Type()) description += KRXClassName(*type);
    return description;
  } catch (...) {
    return {};
  }
}

void SafeFreeReport(const std::string& description, const std::string& message) {
  ErrorBox("Fehler beim Zerstören des Objektes [" + (description.empty() ? std::string(kKrxUnknown) : description) +
           "]:\r\n\r\n" + message);
}

std::string FloatToGeneralText(double value) {
  char buffer[64];
  // Up to 15 significant digits without trailing zeros: 0.5 gives "0,5", and 1e15 is the first
  // power of ten written with an exponent, "1E15".
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  std::string text = buffer;
  for (char& c : text)
    if (c == '.') c = ',';
  // "1,5E+20" is written "1,5E20", "1E-05" as "1E-5".
  if (size_t e = text.find('E'); e != std::string::npos) {
    std::string mantissa = text.substr(0, e), exponent = text.substr(e + 1);
    bool negative = !exponent.empty() && exponent[0] == '-';
    // The sign is kept apart so that the loop below finds the leading zeros; it leaves one digit
    // in any case.
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.erase(0, 1);
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    text = mantissa + "E" + (negative ? "-" : "") + exponent;
  }
  return text;
}

namespace {

// Quotes inside the text are doubled: it's becomes 'it''s'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string CharText(char32_t c) {
  std::string text;
  AppendUtf8(text, c);
  return text;
}

}  // namespace

std::string FormatValue(const TVarRec& Value) {
  // One overload for each alternative of TVarRec. They must match exactly: without the one for
  // bool, a bool would be promoted to int32_t and appear as 1 instead of True.
  struct Visitor {
    std::string operator()(int32_t v) const { return std::to_string(v); }
    std::string operator()(bool v) const { return v ? "True" : "False"; }
    std::string operator()(char v) const { return Quoted(std::string(1, v)); }
    std::string operator()(char32_t v) const { return Quoted(CharText(v)); }
    std::string operator()(double v) const { return FloatToGeneralText(v); }
    std::string operator()(const std::string& v) const { return Quoted(v); }
    std::string operator()(const void* v) const {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "0x%016llX",
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v)));
      return buffer;
    }
    // Shows the first character only, counted in code points, so that a multi-byte character is
    // not cut. A null pointer and an empty text both give ''.
    std::string operator()(TKRXCharPointer v) const {
      if (!v.Text || !*v.Text) return "''";
      std::u32string chars = Utf8ToCodePoints(v.Text);
      return Quoted(chars.empty() ? std::string() : CharText(chars[0]));
    }
    std::string operator()(ObjectRef v) const { return ObjectDescription(v); }
    std::string operator()(TKRXClassRef v) const {
      return "CLASS of " + (v.Type ? KRXClassName(*v.Type) : std::string());
    }
    std::string operator()(TKRXVariantValue) const { return "VARIANT"; }
    std::string operator()(TKRXInterfaceValue) const { return "INTERFACE"; }
    std::string operator()(int64_t v) const { return std::to_string(v); }
  };
  return std::visit(Visitor{}, Value);
}

}  // namespace vindral
