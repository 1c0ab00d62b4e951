#pragma once
// The rules of the AVI export dialog: the picture list, the OK button, and
// where a picture lands in its frame.

#include <string>
#include <vector>

namespace vindral {

// The file list's masks: "*.tif;*.tiff;…;*.pix".
const std::string& AVIPictureMasks();
// True when the name's extension is one of the masks (case-insensitive).
bool IsAVIPicture(const std::string& FileName);

// Adds Paths not yet in List; List stays sorted, which is the frame order.
void AddPictures(std::vector<std::string>& List, const std::vector<std::string>& Paths);
// Removes the entries at Indexes.
void RemovePictures(std::vector<std::string>& List, std::vector<int> Indexes);
// The list is not empty, the trimmed AVI name is not empty and names a file
// in an existing folder.
bool ExportAVIOKEnabled(const std::vector<std::string>& List, const std::string& AVIName);

// The frame rectangle a picture is drawn into: the whole frame when
// stretched, else the picture's own size at the top-left corner.
struct TFramePlacement {
  int Width = 0, Height = 0;
  bool Fill = false;  // the rest of the frame takes the picture's top-left colour
};
TFramePlacement PlacePicture(int PictureWidth, int PictureHeight, int FrameWidth, int FrameHeight, bool Stretch);

inline constexpr int kAVISizeMin = 1, kAVISizeMax = 2048, kAVIRateMin = 1, kAVIRateMax = 100;

}  // namespace vindral
