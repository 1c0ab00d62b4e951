#pragma once
// What the benchmarks that race ImageMagick share: one 24-megapixel test
// photo, a work folder with that photo as PPM and a policy that lets
// ImageMagick hold it, and timed runs of its programs.
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/model/PxBitmap.h"

namespace vindral {

constexpr int kBenchWidth = 6000, kBenchHeight = 4000;

// A gradient with a chessboard and noise, made once.
TPxBitmap& BenchPhoto();

// A bitmap that never spills to a temporary file, so that the kernels are
// timed, not the disk.
void KeepInMemory(TPxBitmap& Bitmap);

// BenchPhoto held in memory (never spilled to a temporary file), so that
// the kernels are timed, not the disk.
TPxBitmap& BenchPhotoInMemory();

// The bench's own folder in the temp folder (removed at exit), holding
// "photo.ppm" of BenchPhoto and ImageMagick's "policy.xml".
std::filesystem::path MagickWorkFolder(const std::string& Name);

// Wall seconds of one run of the program (argument vector, no shell) with
// the work folder's policy and MAGICK_THREAD_LIMIT=Threads; -1 when it failed.
double RunMagick(const std::filesystem::path& Folder, int Threads, const std::vector<std::string>& Args);

// The photo as ImageMagick's memory-mapped pixel cache in the work folder.
std::string MagickPixelCache(const std::filesystem::path& Folder);

inline const char* kConvert = "/usr/bin/convert";

}  // namespace vindral
