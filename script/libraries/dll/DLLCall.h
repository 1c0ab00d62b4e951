#pragma once
// One declared function of a shared library and the engine that calls it
// through libffi: up to twelve parameters of the types Boolean, Double,
// Integer and PChar, each by value or by reference, texts as UTF-8.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "script/engine/vsVariant.h"
#include "script/libraries/dll/vsQHExtLibModule.h"

namespace vindral {

enum : uint8_t { DLL_None = 0, DLL_Bool = 1, DLL_Double = 2, DLL_Int = 3, DLL_PChar = 4 };

// A library opened for scripts; it is closed when the last holder lets go.
struct TLoadedLibrary {
  void* Handle = nullptr;
  bool Freed = false;  // the script has freed it: declared functions stop calling
  ~TLoadedLibrary();
};

struct TvsQHExtLib::TLibraries {
  std::map<int32_t, std::shared_ptr<TLoadedLibrary>> Items;
  int32_t NextId = 1;
  // The id of the newly opened library, 0 when it cannot be opened.
  int32_t Load(const std::string& AName);
  void Free(int32_t AId);
  std::shared_ptr<TLoadedLibrary> Find(int32_t AId) const;
};

class TDLLFunc {
 public:
  TDLLFunc();
  int32_t Handle = 0;
  std::string Name;
  std::shared_ptr<TLoadedLibrary> Library;
  void* Proc = nullptr;
  uint8_t CallType = 0;
  std::array<uint8_t, 13> Types{};
  std::array<bool, 13> IsVar{};
  std::array<Variant, 13> Values;
  Variant Result;
  int32_t Count = 0;

  // Declares parameter types as DeclareDLLFunc gives them; a type 0 ends the
  // list.
  void DeclareParams(const std::vector<int32_t>& ATypes);
  // False when nothing was called: no function, a freed library, or a count
  // other than the declared one.
  bool Call(const std::vector<Variant>& AArgs);
  Variant VarResult(int32_t Index) const;
};

Variant ZeroValue(uint8_t AType);

}  // namespace vindral
