#pragma once
// Pillow as a peer of the benchmarks: one Python process holding the
// benchmark photo (and the conversions' sources) that times a single
// resize or convert call per request, so only the operation is measured.
#include <cstdio>
#include <filesystem>
#include <string>

namespace vindral {

class TPillow {
 public:
  // Starts /usr/bin/python3 with Pillow on the PPM file; Available() is
  // false when Python or Pillow is missing.
  explicit TPillow(const std::filesystem::path& Ppm);
  ~TPillow();
  TPillow(const TPillow&) = delete;
  TPillow& operator=(const TPillow&) = delete;
  bool Available() const { return FIn && FOut; }
  // Seconds of Image.resize((W, H), Filter) with Filter a name of
  // PIL.Image.Resampling (LANCZOS, BILINEAR, BOX, ...); -1 on failure.
  double Resize(int W, int H, const std::string& Filter);
  // Seconds of converting an image of mode From (made once from the photo)
  // to mode To, with Pillow's plain threshold for "1"; -1 on failure.
  double Convert(const std::string& From, const std::string& To);

 private:
  double Ask(const std::string& Line);
  FILE* FIn = nullptr;   // requests
  FILE* FOut = nullptr;  // answers
  int FPid = -1;
};

}  // namespace vindral
