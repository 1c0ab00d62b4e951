#pragma once
// The paper formats of "Print.ini" in the program's folder. The file comes
// from Windows editors, so it is read as Windows-1252: "Länge" is the byte
// E4, and the texts shown in the list keep their umlauts.

#include <string>
#include <string_view>
#include <vector>

#include "app/print/PrintLayout.h"

namespace vindral {

// The formats of the file's contents, in file order; a section without a
// positive "Länge" and "Breite" or without a "Text" is skipped.
std::vector<TPrintFormat> ReadPrintFormats(std::string_view Bytes);
// A missing or unreadable file gives no formats.
std::vector<TPrintFormat> ReadPrintFormatsFile(const std::string& FileName);
// "Print.ini" beside the program.
std::string PrintIniFileName();
// A number with a comma or a point as decimal separator; 0 when unreadable.
double PrintIniNumber(const std::string& Text);

}  // namespace vindral
