/*
 * Checks how dates and file sizes are turned into text and back, and how thumbnail dimensions are
 * worked out. Dates are written in one form only but read in several, and the parsed value is
 * compared with one encoded from separate fields. The tests share no fixture.
 */
#include <gtest/gtest.h>

#include "app/browse/CacheDate.h"
#include "app/browse/Thumbnails.h"

using namespace vindral;

TEST(CacheDate, WritesTheFixedGermanForm) {
  const TDateTime D = EncodeDateTime({2026, 12, 7, 9, 4, 5, 0});
  EXPECT_EQ(FormatCacheDate(D), "07.12.2026 09:04:05");
  EXPECT_EQ(FormatCacheDate(EncodeDateTime({2026, 1, 2, 0, 0, 0, 0})), "02.01.2026 00:00:00");
  EXPECT_EQ(FormatShortDate(D), "07.12.2026");
}

TEST(CacheDate, ReadsTheFormsTheSystemWrote) {
  // Dots mean day before month and slashes month before day, so "07.12.2026" and "12/7/2026" are
  // both 7 December.
  struct Case {
    const char* Text;
    bool Ok;
    DateTimeFields Expected;
  } Cases[] = {
      {"07.12.2026 09:04:05", true, {2026, 12, 7, 9, 4, 5, 0}},
      {"7.12.2026 9:04:05", true, {2026, 12, 7, 9, 4, 5, 0}},
      {"07.12.2026", true, {2026, 12, 7, 0, 0, 0, 0}},  // midnight leaves the time out
      {"07.12.2026 09:04", true, {2026, 12, 7, 9, 4, 0, 0}},
      {"12/7/2026 9:04:05 PM", true, {2026, 12, 7, 21, 4, 5, 0}},
      {"12/7/2026 12:00:00 AM", true, {2026, 12, 7, 0, 0, 0, 0}},
      {"12/7/2026", true, {2026, 12, 7, 0, 0, 0, 0}},
      {"29.02.2024 23:59:59", true, {2024, 2, 29, 23, 59, 59, 0}},
      {"29.02.2026", false, {}},
      {"32.01.2026", false, {}},
      {"07.12.2026 24:00:00", false, {}},
      {"2026-12-07", false, {}},
      {"07.12.2026 09", false, {}},
      {"07.12.2026 13:00:00 PM", false, {}},
      {"07.12.2026x", false, {}},
      {"", false, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    // The marker shows that a rejected text leaves the caller's value untouched.
    TDateTime V = -1;
    EXPECT_EQ(ParseCacheDate(C.Text, V), C.Ok);
    if (C.Ok)
      EXPECT_TRUE(SameFileDate(V, EncodeDateTime(C.Expected)));
    else
      EXPECT_EQ(V, -1);
  }
}

TEST(CacheDate, SizesWithThousandsSeparators) {
  struct Case {
    int64_t Size;
    const char* Text;
  } Cases[] = {{0, "0"}, {999, "999"}, {1000, "1.000"}, {1234567, "1.234.567"}, {-1234, "-1.234"}};
  for (const Case& C : Cases) EXPECT_EQ(FormatFileSize(C.Size), C.Text);
}

TEST(Thumbnails, LongerSideBecomes80NeverEnlarged) {
  // Fractions are dropped: 6000x4000 gives 80 * 4000 / 6000 = 53.3, so 53. No side falls below 1,
  // as 1000x1 shows.
  struct Case {
    int W, H, TW, TH;
  } Cases[] = {{200, 100, 80, 40}, {100, 200, 40, 80}, {150, 150, 80, 80},   {80, 80, 80, 80},
               {30, 50, 30, 50},   {81, 80, 80, 79},   {6000, 4000, 80, 53}, {1000, 1, 80, 1}};
  for (const Case& C : Cases) {
    int TW = 0, TH = 0;
    ThumbnailSize(C.W, C.H, TW, TH);
    EXPECT_EQ(TW, C.TW) << C.W << "x" << C.H;
    EXPECT_EQ(TH, C.TH) << C.W << "x" << C.H;
  }
}
