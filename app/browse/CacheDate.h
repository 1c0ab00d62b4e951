#pragma once
// The "DATE" value of the folder cache: written in one fixed German form
// "dd.mm.yyyy hh:nn:ss", so that a change of the user's date format never
// makes a cache unreadable. Reading also takes the forms the system's
// conversion wrote: the German date alone (midnight), times without
// seconds, and the US form "m/d/yyyy h:nn:ss AM".

#include <string>

#include "foundation/text/DateTime.h"

namespace vindral {

std::string FormatCacheDate(TDateTime Value);
// False when Text is no date of these forms (Value unchanged).
bool ParseCacheDate(const std::string& Text, TDateTime& Value);
// Two file dates are the same when they name the same second.
bool SameFileDate(TDateTime A, TDateTime B);

// "dd.mm.yyyy", as the list and the description dialog show a file date.
std::string FormatShortDate(TDateTime Value);
// A size with thousands separators and no decimals ("1.234.567").
std::string FormatFileSize(int64_t Size);

}  // namespace vindral
