/*
 * Checks the two conversions of a version text, to a short form and to a sortable number, and the
 * loading of a program's version record.
 */
#include <gtest/gtest.h>

#include "foundation/program/InfVer.h"

using namespace vindral;

TEST(InfoVersion, ShortTextAndNumberOfVersionTexts) {
  // The short form pads the second part to two digits. The number shifts the parts by 24, 16, 8
  // and 0 bits and counts a non-numeric part as 0. The last part is added uncut, so 5.2.0.1234
  // gives the same number as 5.2.4.210.
  struct Case {
    const char* Text;
    const char* Short;
    int32_t Number;
  } cases[] = {
      {"5.2.0.123", "5.02", (5 << 24) + (2 << 16) + 123},
      {"1,2,3", "1,2,3", (1 << 24) + (2 << 16) + (3 << 8)},  // no ".": the short text stands
      {"1.2.x.4", "1.02", (1 << 24) + (2 << 16) + 4},
      {"10.15", "10.15", (10 << 24) + (15 << 16)},
      {"5.2.0.1234", "5.02", (5 << 24) + (2 << 16) + 1234},
      {"beta.eins.zwei", "beta.eins.zwei", 0},  // not numeric: shown as it stands
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(VersionShortText(c.Text), c.Short);
    EXPECT_EQ(VersionNumber(c.Text), c.Number);
  }
}

TEST(InfoVersion, LoadsTheRunningProgramsRecord) {
  TInfoVersion version;
  // Without a FileName the running program is read.
  version.Load();
  EXPECT_EQ(version.FileVersion, "1.0.0.0");
  EXPECT_EQ(version.FileVersionShort, "1.00");
  EXPECT_EQ(version.FileVersionNumber, 1 << 24);
  EXPECT_EQ(version.CompanyName, "Tarnwick");
  EXPECT_EQ(version.ProductName, "Vindral");
  EXPECT_EQ(version.FileDescription, "Tests of the foundation library");
  EXPECT_EQ(version.OriginalFilename, "foundation_tests");
  EXPECT_TRUE(version.IsPreRelease);
  EXPECT_FALSE(version.IsDebug);

  TInfoVersion missing;
  // Loading from a missing file leaves the fields as they were.
  missing.FileName = "/nicht/vorhanden";
  missing.CompanyName = "bleibt";
  missing.Load();
  EXPECT_EQ(missing.CompanyName, "bleibt");
}
