#pragma once
// "Diashow..." and "Puzzle..." of "&Module": a designer library beside the
// program, one modal run each.

#include <string>

class QWidget;

namespace vindral {

// Loads Library from ProgramFolder for one StartDLL call owned by Owner;
// nothing happens when it is missing or exports no StartDLL.
void RunDesigner(QWidget& Owner, const std::string& ProgramFolder, const std::string& Library);

}  // namespace vindral
