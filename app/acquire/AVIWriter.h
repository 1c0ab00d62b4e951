#pragma once
// Pictures to an AVI video through libavformat/libavcodec: one frame per
// picture at a fixed size and rate, 24-bit frames, an optional WAV track
// copied as it is, and the video codec the user chose.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vindral {

class TPxBitmap;

// One video codec the AVI container takes.
struct TAVICodec {
  std::string Name;     // libavcodec's encoder name ("rawvideo", "mjpeg", …)
  std::string Caption;  // what the compression dialog shows
  bool HasQuality = false;
};
// The encoders libavcodec offers for AVI: uncompressed first, then MJPEG,
// MPEG-4 and H.264 where present, then the others by caption.
std::vector<TAVICodec> AVIVideoCodecs();

struct TAVICompression {
  std::string Codec = "rawvideo";
  int Quality = 75;      // 0 to 100
  int KeyFrameRate = 0;  // a key frame every n frames; 0: the codec's own choice
  int Threads = 0;       // 0: one per processor
};

struct TAVIExportOptions {
  int Width = 640, Height = 480;
  int FramesPerSecond = 25;
  bool Stretch = true;
  std::string AudioFile;  // a missing file exports the video alone
  TAVICompression Compression;
};

struct TAVIResult {
  bool Ok = false;
  std::string Message;  // the German message of a failure
};

// Writes the AVI through an exclusive temporary file beside it that becomes
// AVIName only when everything is written; a failure leaves no file behind
// and the old AVIName untouched. Progress gets the frames done and returns
// False to stop.
TAVIResult WriteAVI(const std::vector<std::string>& Pictures, const TAVIExportOptions& Options,
                    const std::string& AVIName, const std::function<bool(int Done, int Total)>& Progress = {});

// One frame of Width x Height, 24 bits, rows top-down in B, G, R order:
// the picture stretched over it, or drawn at the top-left corner on its own
// top-left colour.
bool ComposeFrame(TPxBitmap& Picture, int Width, int Height, bool Stretch, std::vector<uint8_t>& Frame);

// The German text for a failure to open the audio file (libav error code).
std::string AudioOpenMessage(int Error);

}  // namespace vindral
