#pragma once
// Finding the format of image data from its content: a fixed chain of quick
// header checks, the recognisers of the individual formats, the recognisers
// of registered formats, and the slow camera RAW test last. FindFileFormat
// applies it to a file and reconciles the answer with the file's extension.

#include <string>

#include "platform/rtl/Streams.h"

namespace vindral {

// The format id of the data at the stream's position, 0 when nothing
// matches. The position is the same afterwards, whatever happens; errors of
// the tests are swallowed.
int DetectStreamFormat(TStream& Stream);
// The format of a file by content; with VerifyExtension the content must
// agree with the format the extension names (0 otherwise). 0 for an empty
// name, a missing file or a folder; a registered plug-in extension wins.
int FindFileFormat(const std::string& FileName, bool VerifyExtension);

// Image counts of multi-image files. GIF: 0 on any error; the others raise
// when the file cannot be opened.
int CountGIFFileImages(const std::string& FileName);
int CountTIFFFilePages(const std::string& FileName);
int CountDCXFilePages(const std::string& FileName);
int CountICOFileImages(const std::string& FileName);

}  // namespace vindral
