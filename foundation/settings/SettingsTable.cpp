/*
 * Moves a settings record between its fields and the settings store, one table row at a time. The
 * type of a row's field pointer picks the store call, and integers pass through the row's check
 * before they are assigned. Writing walks the same rows without checks. Both directions work
 * through the pointers in the rows, so the record must outlive the table.
 */
#include "foundation/settings/SettingsTable.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "foundation/settings/SettingsStore.h"

namespace vindral {

// For a read 150 with Before 20, Clamped(0, 100) gives 100 and Within(0, 100) gives 20. Masked(6)
// turns 13 into 4.
int TSettingCheck::Apply(int Read, int Before) const {
  switch (Kind) {
    case TKind::None:
      return Read;
    case TKind::Clamp:
      return std::min(std::max(Read, Lo), Hi);
    case TKind::Within:
      return Read >= Lo && Read <= Hi ? Read : Before;
    case TKind::Mask:
      return Read & Bits;
    case TKind::Accept:
      // Calling an empty std::function would throw, so a row without a predicate refuses the value
      // and returns Before.
      return Accept && Accept(Read) ? Read : Before;
  }
  return Read;
}

TSettingCheck Clamped(int Lo, int Hi) {
  return {.Kind = TSettingCheck::TKind::Clamp, .Lo = Lo, .Hi = Hi};
}

TSettingCheck Within(int Lo, int Hi) {
  return {.Kind = TSettingCheck::TKind::Within, .Lo = Lo, .Hi = Hi};
}

TSettingCheck Masked(int Bits) {
  return {.Kind = TSettingCheck::TKind::Mask, .Bits = Bits};
}

TSettingCheck AcceptedBy(std::function<bool(int)> Accept) {
  return {.Kind = TSettingCheck::TKind::Accept, .Accept = std::move(Accept)};
}

void ReadSettingsTable(const std::string& Area, std::span<const TSetting> Table) {
  for (const TSetting& Row : Table) {
    std::visit(
        [&](auto* Field) {
          using T = std::remove_pointer_t<decltype(Field)>;
          // The last branch serves std::string; a further type in the variant would land there
          // too, so it needs a branch of its own.
          if constexpr (std::is_same_v<T, bool>)
            *Field = SettingsReadBool(Area, Row.Key, *Field);
          else if constexpr (std::is_same_v<T, int>)
            *Field = Row.Check.Apply(SettingsReadInteger(Area, Row.Key, *Field), *Field);
          else if constexpr (std::is_same_v<T, double>)
            *Field = SettingsReadFloat(Area, Row.Key, *Field);
          else
            *Field = SettingsReadString(Area, Row.Key, *Field);
        },
        Row.Field);
  }
}

void WriteSettingsTable(const std::string& Area, std::span<const TSetting> Table) {
  SettingsCreateKey(Area);
  for (const TSetting& Row : Table) {
    std::visit(
        [&](auto* Field) {
          using T = std::remove_pointer_t<decltype(Field)>;
          if constexpr (std::is_same_v<T, bool>)
            SettingsWriteBool(Area, Row.Key, *Field);
          else if constexpr (std::is_same_v<T, int>)
            SettingsWriteInteger(Area, Row.Key, *Field);
          else if constexpr (std::is_same_v<T, double>)
            SettingsWriteFloat(Area, Row.Key, *Field);
          else
            SettingsWriteString(Area, Row.Key, *Field);
        },
        Row.Field);
  }
}

}  // namespace vindral
