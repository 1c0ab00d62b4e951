// The text rules without a page: column formats, splitting, tabs, the
// placeholders and the friendly header codes.
#include <gtest/gtest.h>

#include "app/print/PageText.h"

using namespace vindral;

TEST(PageText, ColumnFormatsParseAndNormalize) {
  struct Case {
    const char* Text;
    char Alignment;
    double Width;
    bool Grid;
  } Cases[] = {
      {"<20", '<', 20, true}, {">12.5", '>', 12.5, true}, {"^-7", '^', 7, false}, {"", '<', 3, true},
      {">", '>', 3, true},    {"x", '<', 3, true},        {"30", '<', 30, true},  {"<1,5", '<', 1.5, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const TColumnFormat F = ParseColumnFormat(C.Text, 3);
    EXPECT_EQ(F.Alignment, C.Alignment);
    EXPECT_DOUBLE_EQ(F.Width, C.Width);
    EXPECT_EQ(F.Grid, C.Grid);
  }
  EXPECT_EQ(NormalizeColumnFormat("20|>12.50|^-7||", '|', 3), "<20|>12.5|^-7|<3|<3");
  EXPECT_EQ(NormalizeColumnFormat("", '|', 3), "");
  EXPECT_EQ(NormalizeColumnFormat("<1|>-2", '|', 0, 25.4), "<25.4|>-50.8");
}
