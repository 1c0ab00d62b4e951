/*
 * Loads shared libraries with dlopen and calls their functions with script values through libffi.
 * TLibraries numbers the loaded libraries and hands out shared pointers, so a freed library stays
 * open while somebody holds one, and its Freed mark makes Call refuse. DeclareParams has to run
 * before Call, which converts each value to a C argument by its type code and converts the result
 * and by-reference values back. VarResult then reads the parameters.
 */
#include "script/libraries/dll/DLLCall.h"

#include <dlfcn.h>
#include <ffi.h>

#include <cstring>
#include <vector>

namespace vindral {

TLoadedLibrary::~TLoadedLibrary() {
  if (Handle) ::dlclose(Handle);
}

// Gives 0 on failure. RTLD_NOW resolves the functions the library needs right here, so a missing
// one fails the load and not a later call; RTLD_LOCAL keeps its symbols out of libraries loaded
// afterwards.
int32_t TvsQHExtLib::TLibraries::Load(const std::string& AName) {
  if (AName.empty()) return 0;
  void* H = ::dlopen(AName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!H) return 0;
  auto L = std::make_shared<TLoadedLibrary>();
  L->Handle = H;
  // Loading the same file twice gives two numbers, and each is freed on its own.
  const int32_t AId = NextId++;
  Items[AId] = std::move(L);
  return AId;
}

void TvsQHExtLib::TLibraries::Free(int32_t AId) {
  const auto It = Items.find(AId);
  if (It == Items.end()) return;
  // Set before the entry goes, because holders of the shared pointer can learn only from this mark
  // that the library was freed.
  It->second->Freed = true;
  Items.erase(It);
}

std::shared_ptr<TLoadedLibrary> TvsQHExtLib::TLibraries::Find(int32_t AId) const {
  const auto It = Items.find(AId);
  return It == Items.end() ? nullptr : It->second;
}

Variant ZeroValue(uint8_t AType) {
  switch (AType) {
    case DLL_None:
    case DLL_Int:
      return Variant(int32_t(0));
    case DLL_Bool:
      return Variant(false);
    case DLL_Double:
      return Variant(0.0);
    case DLL_PChar:
      return Variant(std::string());
    default:
      return Variant();
  }
}

TDLLFunc::TDLLFunc() {
  for (Variant& V : Values) V = Variant(int32_t(0));
}

void TDLLFunc::DeclareParams(const std::vector<int32_t>& ATypes) {
  for (size_t I = 0; I < ATypes.size() && I < 12; ++I) {
    int32_t T = ATypes[I];
    if (T >= 100) {
      IsVar[I + 1] = true;
      T -= 100;
    }
    Types[I + 1] = uint8_t(T);
    if (T == 0) break;
    if (T <= DLL_PChar) Values[I + 1] = ZeroValue(uint8_t(T));
    ++Count;
  }
}

// False means that no call was made: no function, a freed library, a wrong number of arguments or
// a signature libffi rejects. For a CallType other than 0 the answer is true without a call, and
// the values are the arguments.
bool TDLLFunc::Call(const std::vector<Variant>& AArgs) {
  if (!Proc || !Library || Library->Freed || int32_t(AArgs.size()) != Count) return false;
  for (int32_t I = 1; I <= Count; ++I) Values[size_t(I)] = AArgs[size_t(I - 1)];
  if (CallType != 0) return true;
  // A result type beyond the four: nothing is called, and by-reference values
  // stay the arguments.
  if (Types[0] <= DLL_PChar) {
    // Every parameter has its own slot, and a text its own copy, valid until
    // the call returns.
    struct TSlot {
      int32_t Int = 0;
      uint8_t Bool = 0;
      double Dbl = 0;
      std::string Text;
      const char* Ptr = nullptr;
      void* Ref = nullptr;
    };
    // AValues and the Ref pointers point into these slots, so they must not move: a fixed array
    // does not reallocate. Slot 0 stays unused.
    std::array<TSlot, 13> ASlots;
    std::vector<ffi_type*> ATypes;
    std::vector<void*> AValues;
    for (int32_t I = 1; I <= Count; ++I) {
      TSlot& S = ASlots[size_t(I)];
      const Variant& V = Values[size_t(I)];
      const uint8_t T = Types[size_t(I)];
      void* AByValue = nullptr;
      ffi_type* AType = nullptr;
      switch (T) {
        case DLL_Bool:
          // By value a Boolean travels as a 32-bit 0 or 1, by reference as a single byte.
          S.Bool = V.AsBoolean() ? 1 : 0;
          S.Int = S.Bool;
          AByValue = &S.Int;
          AType = &ffi_type_sint32;
          S.Ref = &S.Bool;
          break;
        case DLL_Double:
          S.Dbl = V.AsFloat();
          AByValue = &S.Dbl;
          AType = &ffi_type_double;
          S.Ref = &S.Dbl;
          break;
        case DLL_Int:
          S.Int = V.AsInteger();
          AByValue = &S.Int;
          AType = &ffi_type_sint32;
          S.Ref = &S.Int;
          break;
        case DLL_PChar:
          S.Text = V.ToString();
          S.Ptr = S.Text.c_str();
          AByValue = &S.Ptr;
          AType = &ffi_type_pointer;
          S.Ref = &S.Ptr;
          break;
        default:
          // The function then receives fewer arguments than Count.
          continue;  // no argument at all
      }
      if (IsVar[size_t(I)]) {
        ATypes.push_back(&ffi_type_pointer);
        // libffi takes the address of each argument's value. By reference the value is itself a
        // pointer, hence the address of Ref and not Ref.
        AValues.push_back(&S.Ref);
      } else {
        ATypes.push_back(AType);
        AValues.push_back(AByValue);
      }
    }
    ffi_type* AReturn = &ffi_type_void;
    switch (Types[0]) {
      case DLL_Bool:
      case DLL_Int:
        AReturn = &ffi_type_sint32;
        break;
      case DLL_Double:
        AReturn = &ffi_type_double;
        break;
      case DLL_PChar:
        AReturn = &ffi_type_pointer;
        break;
      default:
        break;
    }
    ffi_cif ACif;
    // ACif keeps the pointer to the type list, so ATypes must not change from here until the call
    // is over.
    if (ffi_prep_cif(&ACif, FFI_DEFAULT_ABI, unsigned(ATypes.size()), AReturn, ATypes.data()) != FFI_OK) return false;
    // Large enough for any of the four return types, as libffi widens
    // integers to a full register.
    union {
      ffi_arg Int;
      double Dbl;
      void* Ptr;
    } ARet{};
    ffi_call(&ACif, FFI_FN(Proc), &ARet, AValues.data());
    switch (Types[0]) {
      case DLL_Bool:
        // Only the low byte counts: 256 is False.
        Result = Variant((uint32_t(ARet.Int) & 0xFF) != 0);
        break;
      case DLL_Int:
        // Takes the low 32 bits of the widened register: 0xFFFFFFFF is -1.
        Result = Variant(int32_t(uint32_t(ARet.Int)));
        break;
      case DLL_Double:
        Result = Variant(ARet.Dbl);
        break;
      case DLL_PChar:
        Result = Variant(ARet.Ptr ? std::string(static_cast<const char*>(ARet.Ptr)) : std::string());
        break;
      default:
        break;
    }
    // Only by-reference parameters are read back; the others keep the arguments of this call.
    for (int32_t I = 1; I <= Count; ++I) {
      if (!IsVar[size_t(I)]) continue;
      const TSlot& S = ASlots[size_t(I)];
      switch (Types[size_t(I)]) {
        case DLL_Bool:
          Values[size_t(I)] = Variant(S.Bool != 0);
          break;
        case DLL_Double:
          Values[size_t(I)] = Variant(S.Dbl);
          break;
        case DLL_Int:
          Values[size_t(I)] = Variant(S.Int);
          break;
        case DLL_PChar:
          // The function may have left the address of its own text.
          Values[size_t(I)] = Variant(S.Ptr ? std::string(S.Ptr) : std::string());
          break;
        default:
          break;
      }
    }
  }
  return true;
}

// Slots 1 to Count give the values after the call. Index 0 and the slots above Count give the zero
// value of their type, as the function's result is kept in Result. An index outside 0 to 12 gives
// an empty Variant.
Variant TDLLFunc::VarResult(int32_t Index) const {
  if (Index < 0 || Index > 12) return Variant();
  if (Index >= 1 && Index <= Count) return Values[size_t(Index)];
  return ZeroValue(Types[size_t(Index)]);
}

}  // namespace vindral
