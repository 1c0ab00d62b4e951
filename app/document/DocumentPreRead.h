#pragma once
// The picture a document will open, read ahead on a worker thread with the
// document's own load set-up (see imaging/io/PxPreRead.h); TDocument::Load
// takes it when it is still valid.

#include <string>

#include "imaging/io/RasterIO.h"

namespace vindral {

// How every document's component reads and writes: background, message
// language, JPEG quality.
void PrepareDocumentIO(TRasterIO& IO);
// Starts reading FileName ahead for the document that will open it; False
// when it is not read ahead (not a plain picture, too large, switched off
// by VINDRAL_NO_PREREAD, or a read ahead already waits).
bool PreReadDocumentFile(const std::string& FileName);

}  // namespace vindral
