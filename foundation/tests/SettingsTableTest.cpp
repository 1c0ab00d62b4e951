// The one routine that reads and writes a settings record's table.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "foundation/settings/SettingsStore.h"
#include "foundation/settings/SettingsTable.h"
#include "platform/registry/RegistryStore.h"

namespace vindral {
namespace {

const std::string kArea = "Vindral\\TableTest";

// The initial values differ from those the round trip writes, so a field that was not read back is
// noticed.
struct TSample {
  bool Flag = true;
  int Count = 5;
  double Scale = 1.5;
  std::string Name = "Anfang";
};

// The rows hold pointers into S, so the table is usable only while that record lives. Being a
// function, it can bind the same rows to different records.
std::vector<TSetting> SampleTable(TSample& S) {
  return {{"Flag", &S.Flag}, {"Count", &S.Count, Clamped(1, 9)}, {"Scale", &S.Scale}, {"Name", &S.Name}};
}

TEST(SettingsTable, RoundTripOfEveryTypeInTheTablesOrder) {
  const TSample Written{.Flag = false, .Count = 8, .Scale = -2.25, .Name = "Grüße"};
  // No key is created beforehand: writing a record must create its area by itself.
  WriteSettingsRecord(kArea, Written, SampleTable);
  const auto Values = RegistryStore::Instance().Values(HKEY_CURRENT_USER, kSettingsRoot + kArea);
  ASSERT_TRUE(Values);
  std::vector<std::string> Names;
  for (const RegValue& V : *Values) Names.push_back(V.Name);
  EXPECT_EQ(Names, (std::vector<std::string>{"Flag", "Count", "Scale", "Name"}));
  TSample Read;
  ReadSettingsRecord(kArea, Read, SampleTable);
  EXPECT_EQ(Read.Flag, false);
  EXPECT_EQ(Read.Count, 8);
  EXPECT_EQ(Read.Scale, -2.25);
  EXPECT_EQ(Read.Name, "Grüße");
}

TEST(SettingsTable, AMissingAreaOrValueKeepsTheFields) {
  TSample S{.Flag = false, .Count = 3, .Scale = 7, .Name = "gezeigt"};
  // Nothing is stored in the area at this point, so the fields keep what the caller put in, not
  // the struct's initial values.
  ReadSettingsRecord(kArea, S, SampleTable);
  EXPECT_EQ(S.Flag, false);
  EXPECT_EQ(S.Count, 3);
  SettingsCreateKey(kArea);
  SettingsWriteInteger(kArea, "Count", 4);
  ReadSettingsRecord(kArea, S, SampleTable);
  EXPECT_EQ(S.Count, 4);
  EXPECT_EQ(S.Scale, 7);
  EXPECT_EQ(S.Name, "gezeigt");
}

TEST(SettingsTable, ChecksOfReadIntegers) {
  const auto Even = [](int V) { return V % 2 == 0; };
  // Clamped moves a number to the nearer bound (300 becomes 255), while Within and AcceptedBy drop
  // a bad one and keep the field as it was (49 is below 50, so 200 stays). Masked keeps the bits
  // of its mask: 0xFF123456 becomes 0x123456.
  const struct {
    const char* What;
    TSettingCheck Check;
    int Stored, Before, Expected;
  } Cases[] = {
      {"none", {}, INT_MIN, 1, INT_MIN},
      {"clamp low", Clamped(1, 255), 0, 7, 1},
      {"clamp high", Clamped(1, 255), 300, 7, 255},
      {"clamp inside", Clamped(1, 255), 255, 7, 255},
      {"within low end", Within(50, INT_MAX), 50, 200, 50},
      {"within below", Within(50, INT_MAX), 49, 200, 200},
      {"within above", Within(0, 9), 10, 3, 3},
      {"mask", Masked(0xFFFFFF), int(0xFF123456), 0, 0x123456},
      {"mask of -1", Masked(0xFFFFFF), -1, 0, 0xFFFFFF},
      {"accepted", AcceptedBy(Even), 4, 1, 4},
      {"refused", AcceptedBy(Even), 5, 1, 1},
  };
  SettingsCreateKey(kArea);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    SettingsWriteInteger(kArea, "V", C.Stored);
    // Declared anew for each case, as the table stores its address and a refused number must leave
    // Before visible.
    int Field = C.Before;
    const std::vector<TSetting> Table = {{"V", &Field, C.Check}};
    ReadSettingsTable(kArea, Table);
    EXPECT_EQ(Field, C.Expected);
  }
}

// The check guards what comes in; what goes out is the field itself.
TEST(SettingsTable, WritesAFieldOutsideItsCheckAsItIs) {
  const TSample S{.Count = 42};
  WriteSettingsRecord(kArea, S, SampleTable);
  // Read directly, since reading through the table would clamp 42 to 9.
  EXPECT_EQ(SettingsReadInteger(kArea, "Count", 0), 42);
}

}  // namespace
}  // namespace vindral
