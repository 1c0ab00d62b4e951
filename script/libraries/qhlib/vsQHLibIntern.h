#pragma once
// What the handlers of the general library's units share beyond the host
// header: the lists of the unit "Classes" behind object arguments and new
// string lists for results.

#include <string>
#include <vector>

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsClassesData.h"
#include "script/engine/vsHost.h"
#include "script/engine/vsHostErrors.h"

namespace vindral {

class TIntegerList;

namespace qhlib {

// The native list behind a TStringList/TStrings argument; null for nil.
TStringListData* StringListArg(TProgramInfo& I, const char* AName);
// The native list behind a TIntegerList argument; null for nil.
TIntegerList* IntegerListArg(TProgramInfo& I, const char* AName);
// Lines of a string list as UTF-8 and back.
std::vector<std::string> LinesOf(const TStringListData& L);
// The list cleared and the lines added, as Add adds them (a sorted list
// stays sorted).
void SetLines(TStringListData& L, const std::vector<std::string>& Utf8Lines);
// New texts for the lines as they stand: each line keeps its object.
void SetTexts(TStringListData& L, const std::vector<std::string>& Utf8Lines);
// The lines sorted by character ranges (pairs of 1-based positions), each
// with its object; a sorted list keeps its own order.
void SortLines(TStringListData& L, const std::vector<int>& Cols, bool Ascending);
// A new script TStringList holding Utf8Lines, as the function's result.
void ResultStringList(TProgramInfo& I, const std::vector<std::string>& Utf8Lines);
}  // namespace qhlib
}  // namespace vindral
