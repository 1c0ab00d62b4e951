// Finding the TIFF header inside camera files and EXIF blocks.
#include <gtest/gtest.h>

#include <string>

#include "imaging/io/PxEXIFHeader.h"
#include "platform/rtl/Streams.h"

using namespace vindral;

// A header needs II or MM, an accepted magic number and a first offset that lies inside the data.
TEST(FindTIFFHeader, AcceptsThePlausibleHeadersOnly) {
  struct {
    const char* Name;
    std::string Data;
    int64_t Expected;
  } Cases[] = {
      {"little-endian at 0", std::string("II*\0\x08\0\0\0", 8) + std::string(8, '\0'), 0},
      {"big-endian after junk", std::string("junk") + std::string("MM\0*\0\0\0\x08", 8) + std::string(8, '\0'), 4},
      {"Olympus magic 0x4F52", std::string("IIRO\x08\0\0\0", 8) + std::string(8, '\0'), 0},
      {"Panasonic-like magic 0x5352", std::string("IIRS\x08\0\0\0", 8) + std::string(8, '\0'), 0},
      {"offset beyond the end", std::string("II*\0\xFF\0\0\0", 8) + std::string(8, '\0'), -1},
      {"wrong magic", std::string("II+\0\x08\0\0\0", 8) + std::string(8, '\0'), -1},
      {"too short", std::string("II*\0\x01\0", 6), -1},
      {"first bad, second good",
       std::string("II*\0\xFF\xFF\0\0", 8) + std::string("MM\0*\0\0\0\x02", 8) + std::string(8, '\0'), 8},
  };
  for (const auto& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    // Two bytes go in front and the search starts behind them, so results count from the stream's
    // position, not from its start. The position must be the same afterwards.
    TBytesStream AS("ab" + AC.Data);
    AS.SetPosition(2);
    EXPECT_EQ(FindTIFFHeader(AS), AC.Expected);
    EXPECT_EQ(AS.Position(), 2);
  }
  // Only the first 128 KB count.
  TBytesStream Far(std::string(131072, '\0') + std::string("II*\0\x08\0\0\0", 8) + std::string(8, '\0'));
  // This header is valid but starts at 131072, the first byte outside the window.
  EXPECT_EQ(FindTIFFHeader(Far), -1);
}
