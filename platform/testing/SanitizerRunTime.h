#pragma once

namespace vindral::testing {

// Readies a test program of the sanitizer tree; does nothing elsewhere.
void PrepareSanitizerRun();

}  // namespace vindral::testing
