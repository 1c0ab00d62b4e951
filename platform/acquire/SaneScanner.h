#pragma once
// One image from a scanner or camera through SANE: the device is opened,
// the options named by the caller are set, one image (all its frames) is
// read, and the device is closed again. SANE's "test" device serves tests.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vindral {

struct TSaneImage {
  int Width = 0;
  int Height = 0;
  int Channels = 0;       // 1 gray or line art, 3 red, green, blue
  int Depth = 0;          // bits per sample: 1, 8 or 16
  int BytesPerLine = 0;   // rows follow without gaps; 16-bit samples in the machine's order
  double Resolution = 0;  // dots per inch, 0 when the device does not say
  std::vector<uint8_t> Data;
};

struct TSaneRequest {
  // Empty: the first device SANE lists.
  std::string Device;
  // Options set in this order by name, their values as scanimage takes them
  // ("Color", "150", "yes").
  std::vector<std::pair<std::string, std::string>> Options;
  // Percent of the image read; returning False cancels the scan.
  std::function<bool(int Percent)> Progress;
};

// The SANE status of a failure (0 on success) and its text.
struct TSaneResult {
  bool Ok = false;
  int Status = 0;
  std::string Text;
};

TSaneResult SaneAcquire(const TSaneRequest& Request, TSaneImage& Image);
// True once a device did not end a failed scan within seconds: SANE's
// state is then held by that device and nothing calls SANE again until the
// program restarts (acquiring fails, no devices are listed).
bool SaneBlocked();
// The names of the devices SANE finds (local ones only).
std::vector<std::string> SaneDevices();

}  // namespace vindral
