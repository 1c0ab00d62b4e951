#pragma once
// A settings record as one table, read and written by one routine. Each row
// names the value's key and the record's field that holds it; the value's
// registry type follows from the field. The default of a row is what its
// field holds before the read, so a first run or a damaged value leaves the
// value shown now. A row's check applies to what is read, never to what is
// written: the file gets the field as it stands.

#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vindral {

struct TSettingCheck {
  enum class TKind {
    None,
    Clamp,   // a value outside Lo..Hi is moved to the nearer end
    Within,  // a value outside Lo..Hi is damaged: the field keeps its value
    Mask,    // only the bits of Bits are taken
    Accept,  // a value Accept() refuses is damaged: the field keeps its value
  };
  TKind Kind = TKind::None;
  int Lo = 0, Hi = 0;
  int Bits = 0;
  std::function<bool(int)> Accept;

  // What a read integer becomes, given the field's value before the read.
  int Apply(int Read, int Before) const;
};

TSettingCheck Clamped(int Lo, int Hi);
TSettingCheck Within(int Lo, int Hi);
TSettingCheck Masked(int Bits);
TSettingCheck AcceptedBy(std::function<bool(int)> Accept);

struct TSetting {
  std::string Key;
  std::variant<bool*, int*, double*, std::string*> Field;
  TSettingCheck Check = {};  // integers only
};

// Reads every row from the area ("Vindral\Main", …) below the program's
// settings root.
void ReadSettingsTable(const std::string& Area, std::span<const TSetting> Table);
// Creates the area's key, then writes every row in the table's order.
void WriteSettingsTable(const std::string& Area, std::span<const TSetting> Table);

// The record's one table, bound to a record by TableOf(Record).
template <class TRecord>
using TSettingsTableOf = std::vector<TSetting> (*)(TRecord&);

template <class TRecord>
void ReadSettingsRecord(const std::string& Area, TRecord& Record, TSettingsTableOf<TRecord> TableOf) {
  ReadSettingsTable(Area, TableOf(Record));
}

template <class TRecord>
void WriteSettingsRecord(const std::string& Area, const TRecord& Record, TSettingsTableOf<TRecord> TableOf) {
  TRecord Copy = Record;  // the table binds writable fields
  WriteSettingsTable(Area, TableOf(Copy));
}

}  // namespace vindral
