#pragma once
// The texts under a printed picture (the five information lists) and the
// placeholders of the header and footer fields.

#include <QDateTime>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/print/PrintLayout.h"

namespace vindral {

// What the texts need of one picture; EXIF numbers hold -1 when unset.
struct TInfoPicture {
  std::string Name;  // the row's Name: full path, or a window's caption
  bool HasFile = false;
  QDateTime FileDate;  // last write, local time
  std::int64_t FileSize = 0;
  int PixelWidth = 0, PixelHeight = 0;
  std::string ImageDescription, Model;
  double ExposureTime = -1, FNumber = -1, SubjectDistance = -1, FocalLength = -1;
  std::array<std::string, 6> Descriptions;  // Project, Author, Source, Title, Content, Desc
};

// The row's facts, with the file's date, size and EXIF read from its file.
TInfoPicture ReadInfoPicture(const TPrintPicData& Row);

// The items of an information list, the empty entry first (18 in all).
const std::vector<std::string>& InfoLineItems();
// The text of line kind Kind (1..17); empty for 0 or an unknown kind, and
// for an exposure time that is unset or 0 (which has no reciprocal).
std::string InfoLineText(const TInfoPicture& Picture, int Kind, bool WithTitle);

// A number as its shortest decimal text with the German decimal comma.
std::string FloatText(double Value);

// The twelve placeholders the header and footer fields offer.
const std::vector<std::string>& PlaceholderItems();
struct TPlaceholderContext {
  const TInfoPicture* Picture = nullptr;  // none while the preview is empty
  int Page = 0, PageCount = 0;
  QDateTime Now;
};
// Each placeholder replaced at its first occurrence only, then trimmed.
std::string ReplacePlaceholders(const std::string& Text, const TPlaceholderContext& Context);
// "&l" left "&c" centre "&r" right, each part only when not empty; all
// empty while no picture is current.
std::string FriendlyText(const std::string& Left, const std::string& Center, const std::string& Right,
                         const TPlaceholderContext& Context);

}  // namespace vindral
