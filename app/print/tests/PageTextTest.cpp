// The text rules without a page: column formats, splitting, tabs, the
// placeholders and the friendly header codes.
#include <gtest/gtest.h>

#include "app/print/PageText.h"

using namespace vindral;

// A sign or width that is missing falls back to '<' and to the default passed in, here 3. A minus
// before the width switches the grid off and is not part of the width, so "^-7" gives 7 without
// grid. A comma counts as a decimal point.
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
  // The two closing bars leave two empty pieces, and each becomes a full default column, so three
  // written formats normalize to five.
  EXPECT_EQ(NormalizeColumnFormat("20|>12.50|^-7||", '|', 3), "<20|>12.5|^-7|<3|<3");
  // An empty list stays empty; it does not turn into one default column as an empty piece does.
  EXPECT_EQ(NormalizeColumnFormat("", '|', 3), "");
  // The last argument scales the widths: 1 × 25.4 = 25.4 and 2 × 25.4 = 50.8, with the grid's
  // minus kept.
  EXPECT_EQ(NormalizeColumnFormat("<1|>-2", '|', 0, 25.4), "<25.4|>-50.8");
}

// N separators give N + 1 pieces, so the empty text still yields one empty piece.
TEST(PageText, SplittingKeepsEmptyPiecesAndTheLastOne) {
  struct {
    const char* Text;
    std::vector<std::string> Pieces;
  } Cases[] = {{"", {""}}, {"a", {"a"}}, {"a||b", {"a", "", "b"}}, {"a|", {"a", ""}}, {"|", {"", ""}}};
  for (auto& C : Cases) EXPECT_EQ(SplitTokens(C.Text, '|'), C.Pieces) << C.Text;
}

// Padding depends on the column reached: "ab" with stops of 4 needs two spaces, while "abcd"
// already stands on a stop and gets four more. The umlaut counts as one column although it takes
// two bytes in UTF-8.
TEST(PageText, TabsReachTheNextStop) {
  struct {
    const char* Text;
    unsigned Size;
    const char* Expanded;
  } Cases[] = {{"\tx", 8, "        x"}, {"ab\tc", 4, "ab  c"},  {"abcd\te", 4, "abcd    e"},
               {"ä\tb", 4, "ä   b"},    {"a\t\tb", 2, "a   b"}, {"keine", 8, "keine"}};
  for (auto& C : Cases) EXPECT_EQ(ExpandTabs(C.Text, C.Size), C.Expanded) << C.Text;
}

TEST(PageText, ReplacementNeverRereadsWhatItInserted) {
  // The arguments are search text, replacement, then the text to work on. A second pass over the
  // result would shrink "aa" to "a", and in the next case would never end.
  EXPECT_EQ(ReplaceAll("aa", "a", "aaaa"), "aa");
  EXPECT_EQ(ReplaceAll("x", "xx", "axb"), "axxb");
  // The line number comes before the page number. The title contains placeholders itself, which
  // must come out literally.
  const TPlaceholderValues Values{7, 3, "17.12.2026", "21:05:09", "Seite {$PAGE} & {$LINE}"};
  struct {
    const char* Text;
    const char* Replaced;
  } Cases[] = {
      {"{$PAGE}/{$LINE}", "3/7"},
      {"{$DATE} {$TIME}", "17.12.2026 21:05:09"},
      {"{$TITLE}", "Seite {$PAGE} & {$LINE}"},
      {"{$PAGE}{$PAGE}", "33"},
      {"{$page} {$UNKNOWN} {$", "{$page} {$UNKNOWN} {$"},
  };
  for (auto& C : Cases) EXPECT_EQ(ReplacePlaceholderText(C.Text, Values), C.Replaced) << C.Text;
}

TEST(PageText, DatesAndTimesInGerman) {
  // 17 December 2026, 21:05:09 local time.
  std::tm Local{};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean December 2026.
  Local.tm_year = 126, Local.tm_mon = 11, Local.tm_mday = 17, Local.tm_hour = 21, Local.tm_min = 5, Local.tm_sec = 9,
  Local.tm_isdst = -1;
  // mktime reads the fields as local time, and the negative tm_isdst lets it work out daylight
  // saving itself.
  const std::time_t Moment = std::mktime(&Local);
  EXPECT_EQ(ShortDateText(Moment), "17.12.2026");
  EXPECT_EQ(LongDateText(Moment), "Donnerstag, 17. Dezember 2026");
  EXPECT_EQ(LongTimeText(Moment), "21:05:09");
  EXPECT_EQ(ShortTimeText(Moment), "21:05");
  const TFriendlyResult R = ParseFriendlyText("&D|&t", {"", 100, '|', Moment});
  EXPECT_EQ(R.Text, "Donnerstag, 17. Dezember 2026|21:05");
}
