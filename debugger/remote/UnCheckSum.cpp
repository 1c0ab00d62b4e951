/*
 * Digests a whole text in one call with a fresh TMD5 object.
 */
#include "debugger/remote/UnCheckSum.h"

#include "debugger/remote/MessageDigests.h"

namespace vindral {

std::string MD5Hex(std::string_view Text) {
  TMD5 ADigest;
  ADigest.UpdateString(Text);
  ADigest.Finish();
  return ADigest.HexDigest();
}

}  // namespace vindral
