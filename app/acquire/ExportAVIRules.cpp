/*
 * Holds the export dialog's decisions as plain functions without Qt. The masks string is the one
 * source for what counts as a picture, and AddPictures and RemovePictures edit the caller's list
 * in place, keeping it free of new duplicates and in frame order. File names are only taken apart
 * as text; the disk is asked just for the AVI file's folder.
 */
#include "app/acquire/ExportAVIRules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace vindral {

namespace {

std::string Trim(const std::string& S) {
  const auto B = S.find_first_not_of(" \t\r\n");
  if (B == std::string::npos) return {};
  return S.substr(B, S.find_last_not_of(" \t\r\n") - B + 1);
}

std::string LowerExt(const std::string& FileName) {
  std::string E = std::filesystem::path(FileName).extension().string();
  // The cast to unsigned char is needed because tolower is undefined for negative char values, as
  // in UTF-8 names.
  for (char& C : E) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return E;
}

// The list box sorts as the system's list does: without regard to case.
bool SortsBefore(const std::string& A, const std::string& B) {
  const auto Lower = [](unsigned char C) { return std::tolower(C); };
  const bool Less = std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(),
                                                 [&](char X, char Y) { return Lower(X) < Lower(Y); });
  if (Less) return true;
  const bool Greater = std::lexicographical_compare(B.begin(), B.end(), A.begin(), A.end(),
                                                    [&](char X, char Y) { return Lower(X) < Lower(Y); });
  // Names that differ only in case are ordered by their bytes, "A.png" before "a.png", so
  // different paths never tie and the frame order is definite.
  return !Greater && A < B;
}

}  // namespace

const std::string& AVIPictureMasks() {
  static const std::string M =
      "*.tif;*.tiff;*.gif;*.jpg;*.jpeg;*.jpe;*.pcx;*.bmp;*.dib;*.rle;*.ico;*.cur;*.png;*.wmf;*.emf;*.tga;*.targa;*."
      "vda;*.icb;*.vst;*.pix";
  return M;
}

bool IsAVIPicture(const std::string& FileName) {
  const std::string E = LowerExt(FileName);
  if (E.size() < 2) return false;
  // The separators on both sides force a whole-mask match: "A.JPG" looks for ";*.jpg;", while
  // ".ti" does not match the start of "*.tif".
  return (";" + AVIPictureMasks() + ";").find(";*" + E + ";") != std::string::npos;
}

void AddPictures(std::vector<std::string>& List, const std::vector<std::string>& Paths) {
  for (const std::string& P : Paths)
    if (std::find(List.begin(), List.end(), P) == List.end()) List.push_back(P);
  std::sort(List.begin(), List.end(), SortsBefore);
}

void RemovePictures(std::vector<std::string>& List, std::vector<int> Indexes) {
  // Erasing runs from the highest index down so that the lower ones stay valid. Duplicates go
  // first: with 3, 1, 3 a second erase at 3 would take the entry that moved up.
  std::sort(Indexes.begin(), Indexes.end());
  Indexes.erase(std::unique(Indexes.begin(), Indexes.end()), Indexes.end());
  for (auto I = Indexes.rbegin(); I != Indexes.rend(); ++I)
    if (*I >= 0 && *I < static_cast<int>(List.size())) List.erase(List.begin() + *I);
}

bool ExportAVIOKEnabled(const std::vector<std::string>& List, const std::string& AVIName) {
  const std::string N = Trim(AVIName);
  if (List.empty() || N.empty()) return false;
  const std::filesystem::path Folder = std::filesystem::path(N).parent_path();
  // A bare name has no folder of its own to check.
  if (Folder.empty()) return false;
  std::error_code E;
  // With the error_code a folder that is missing or cannot be reached gives false instead of an
  // exception.
  return std::filesystem::is_directory(Folder, E);
}

TFramePlacement PlacePicture(int PictureWidth, int PictureHeight, int FrameWidth, int FrameHeight, bool Stretch) {
  if (Stretch || PictureWidth <= 0 || PictureHeight <= 0) return {FrameWidth, FrameHeight, false};
  // The size is not cut to the frame: 800x100 in a 640x480 frame gives 800x100 with Fill set,
  // because the height falls short.
  return {PictureWidth, PictureHeight, PictureWidth < FrameWidth || PictureHeight < FrameHeight};
}

}  // namespace vindral
