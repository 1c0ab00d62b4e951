#pragma once
// The picture the command line will open, read ahead while the program
// starts, so that its first frame does not wait for the decoder.

#include <string>
#include <vector>

namespace vindral {

// The picture the command-line walk of the main window would open first,
// when reading it early cannot change what the walk does: empty when the
// line names a script (its run may act on files first), asks for a scan
// (a dialog comes first) or opens a browser, when an argument begins with
// "-" (a toolkit option), or when no picture is named.
std::string PictureToReadAhead(const std::vector<std::string>& Arguments);
// Starts reading that picture on a worker; the first document that opens
// it takes the result. The built-in readers need nothing of the program:
// it may be called first thing in main, before the application object.
void StartCommandLinePreRead(const std::vector<std::string>& Arguments);

}  // namespace vindral
