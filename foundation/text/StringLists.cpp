/*
 * Splits texts into lines, aligns delimited lines in columns and sorts lines by character ranges.
 * Formatting and sorting decode each line to code points first, so widths and positions count
 * characters and not bytes. Both work in two passes, measuring or cutting keys for the whole list
 * before any line is put back, and change the caller's list in place.
 */
#include "foundation/text/StringLists.h"

#include <algorithm>
#include <climits>

#include "foundation/text/TextCase.h"
#include "foundation/text/Tokens.h"
#include "foundation/text/Utf8Text.h"

namespace vindral {

// With lines "a;bbb" and "cc;d", delimiter ";", a one-blank Space and Adjustment 2, the widths are
// 2 and 3 and the lines become "a  bbb" and "cc   d". The delimiter itself is not written back,
// and a line with fewer cells gets no padding for the missing ones.
void FormatColumns(std::vector<std::string>& Strings, char32_t Delimiter, const std::string& Space, int Adjustment) {
  std::string delimiter;
  AppendUtf8(delimiter, Delimiter);
  std::vector<std::vector<std::u32string>> cells;
  std::vector<size_t> widths;
  cells.reserve(Strings.size());
  for (const auto& line : Strings) {
    auto& row = cells.emplace_back();
    for (const auto& cell :
         GetTokenList(line, delimiter, /*Repeater=*/false, /*IgnoreFirst=*/false, /*IgnoreLast=*/false))
      row.push_back(Utf8ToCodePoints(cell));
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  if (widths.size() <= 1) return;

  const auto adjustment = static_cast<uint32_t>(Adjustment);
  for (size_t line = 0; line < Strings.size(); ++line) {
    std::string rebuilt;
    const auto& row = cells[line];
    for (size_t i = 0; i < row.size(); ++i) {
      std::string padding(widths[i] - row[i].size(), ' ');
      // The test for 32 comes first because shifting a 32-bit value by 32 or more is undefined.
      bool right = i < 32 && (adjustment >> i) & 1u;
      if (right) rebuilt += padding;
      rebuilt += CodePointsToUtf8(row[i]);
      if (!right) rebuilt += padding;
      if (i + 1 < row.size()) rebuilt += Space;
    }
    Strings[line] = std::move(rebuilt);
  }
}

void SortStringsEx(std::vector<std::string>& Strings, const std::vector<int>& Cols, bool Ascending) {
  struct Range {
    size_t Start, Count;
  };
  std::vector<Range> ranges;
  for (size_t i = 0; i < Cols.size(); i += 2) {
    int start = std::max(Cols[i], 1);
    int end = i + 1 < Cols.size() ? Cols[i + 1] : INT_MAX;
    // The pair 3, 5 becomes offset 2 and length 3. An end before the start gives length 0, so that
    // range compares equal for all lines.
    size_t count = end < start ? 0 : size_t(end) - size_t(start) + 1;
    ranges.push_back({size_t(start - 1), count});
  }

  // The keys of each line, cut once instead of at every comparison.
  struct Entry {
    std::vector<std::string> Keys;
    std::string Line;
  };
  std::vector<Entry> entries;
  entries.reserve(Strings.size());
  for (auto& line : Strings) {
    std::u32string text = Utf8ToCodePoints(line);
    Entry entry;
    for (const auto& range : ranges) {
      // substr throws for a start beyond the end, so a line too short for the range gets an empty
      // key.
      std::u32string part = range.Start < text.size() ? text.substr(range.Start, range.Count) : std::u32string();
      entry.Keys.push_back(CodePointsToUtf8(part));
    }
    entry.Line = std::move(line);
    entries.push_back(std::move(entry));
  }
  // Lines with equal keys keep their former order, also when descending, because the comparison is
  // turned round and not the finished list.
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    for (size_t i = 0; i < ranges.size(); ++i) {
      int order = CompareTextNoCase(a.Keys[i], b.Keys[i]);
      if (order != 0) return Ascending ? order < 0 : order > 0;
    }
    return false;
  });
  for (size_t i = 0; i < entries.size(); ++i) Strings[i] = std::move(entries[i].Line);
}

void SortStrings(std::vector<std::string>& Strings, int Col1, int Col2, bool Ascending) {
  SortStringsEx(Strings, {Col1, Col2}, Ascending);
}

// Only one CR directly before the line end is dropped; a CR elsewhere stays in the line.
std::vector<std::string> TextLines(const std::string& Text) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    std::string Line = Text.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Lines.push_back(std::move(Line));
    Start = End + 1;
  }
  return Lines;
}

// The views point into Text and hold only as long as its characters do. Two CRs in a row enclose
// an empty line, while CR LF counts as one break.
std::vector<std::string_view> SplitLines(std::string_view Text) {
  std::vector<std::string_view> Lines;
  size_t Start = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != '\r' && Text[I] != '\n') continue;
    Lines.push_back(Text.substr(Start, I - Start));
    if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
    Start = I + 1;
  }
  if (Start < Text.size()) Lines.push_back(Text.substr(Start));
  return Lines;
}

}  // namespace vindral
