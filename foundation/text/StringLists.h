#pragma once
// Column formatting and sorting of string lists.

#include <string>
#include <string_view>
#include <vector>

namespace vindral {

// The lines of a text as a string list reads them: CR LF or LF ends a line,
// and a last line break ends the last line and starts none.
std::vector<std::string> TextLines(const std::string& Text);
// The lines of a text split at CR LF, LF or a lone CR (script sources and
// the debugger's texts come with any of them); a last line break makes no
// empty last line.
std::vector<std::string_view> SplitLines(std::string_view Text);

// Splits every line at Delimiter and pads each cell with blanks to the widest
// cell of its column: on the left where bit i of Adjustment is set for column
// i (below 32), else on the right. Space goes after every cell but the last
// of a line. Lines stay as they are when no line has more than one column.
void FormatColumns(std::vector<std::string>& Strings, char32_t Delimiter, const std::string& Space, int Adjustment);

// Sorts by character ranges: Cols holds pairs (start, end) of 1-based
// positions, compared range by range without case until one differs. A last
// start without its end runs to the end of the line.
void SortStringsEx(std::vector<std::string>& Strings, const std::vector<int>& Cols, bool Ascending);
void SortStrings(std::vector<std::string>& Strings, int Col1, int Col2, bool Ascending);

}  // namespace vindral
