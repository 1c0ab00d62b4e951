// The image as text: a byte array for Pascal or C source, Base64, or a
// character picture.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "imaging/io/PxIOThread.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxEncoders.h"
#include "imaging/model/PxSystemHelpers.h"

namespace vindral {

namespace {

// The identifier of the array: the file's base name with its first "."
// made "_" and everything a compiler would not take made "_" as well.
std::string ArrayName(const std::string& FileName) {
  std::string Name = std::filesystem::path(FileName).filename().string();
  const size_t Dot = Name.find('.');
  if (Dot != std::string::npos) Name[Dot] = '_';
  for (char& C : Name)
    if (!std::isalnum(static_cast<unsigned char>(C)) && C != '_') C = '_';
  if (Name.empty() || std::isdigit(static_cast<unsigned char>(Name[0]))) Name.insert(0, "_");
  return Name;
}

std::string Hex2(uint8_t B) {
  char S[3];
  std::snprintf(S, sizeof S, "%02X", B);
  return S;
}

// The byte lines of languages 0 and 1: every byte but the last with its
// comma, a line written whenever it grows past 70 characters.
void ByteLines(std::ostream& Out, const std::string& Bytes, const char* Prefix, const char* Indent, const char* Close) {
  std::string Line;
  const size_t N = Bytes.size();
  for (size_t I = 0; I + 1 < N; ++I) {
    Line += Prefix + Hex2(static_cast<uint8_t>(Bytes[I])) + ",";
    if (Line.size() > 70) {
      Out << Indent << Line << "\n";
      Line.clear();
    }
  }
  Out << Indent << Line;
  if (N > 0) Out << Prefix << Hex2(static_cast<uint8_t>(Bytes[N - 1]));
  Out << Close << "\n";
}

}  // namespace

void TRasterIO::SaveToText(const std::string& FileName, int FileType, int Language) {
  // The encoding save inside would otherwise go to a thread of its own and
  // write into a memory stream this call has already left behind.
  if (HandsOver()) {
    StartIOThread(TPxIOThread::rkFileFormat,
                  [this, FileName, FileType, Language] { SaveToText(FileName, FileType, Language); });
    return;
  }
  std::ostringstream Out;
  { TFileStream AFile(FileName, fmCreate); }
  if (Language >= 0 && Language <= 2) {
    TMemoryStream AImage;
    SaveToStream(AImage, FileType);
    if (Aborting()) {
      // What a failed saver left is no image: no text either.
      std::error_code E;
      std::filesystem::remove(FileName, E);
      return;
    }
    const std::string Bytes(static_cast<const char*>(AImage.Memory()), static_cast<size_t>(AImage.Size()));
    const std::string Name = ArrayName(FileName);
    const std::string SizeName = Name + "_Size";
    if (Language == 0) {
      Out << "const\n";
      Out << "  " << SizeName << " = " << Bytes.size() << ";\n";
      Out << "  " << Name << " : array [0.." << SizeName << "-1] of byte = (\n";
      ByteLines(Out, Bytes, "$", "    ", ");");
    } else if (Language == 1) {
      Out << "// Size=" << Bytes.size() << "\n";
      ByteLines(Out, Bytes, "0x", "", "");
    } else {
      AImage.SetPosition(0);
      Base64EncodeStreamToText(AImage, Out, 76);
    }
  } else if (Language == 3) {
    if (!PrepareBitmap({px24RGB})) return;
    static constexpr char kRamp[] = "W@#*+:., ";
    TPxBitmap& B = *FWorkingBitmap;
    for (int Y = 0; Y < B.Height(); ++Y) {
      const uint8_t* Row = B.Scanline(Y);
      std::string Line(static_cast<size_t>(B.Width()), ' ');
      for (int X = 0; X < B.Width(); ++X) {
        const uint8_t* P = Row + 3 * X;
        const int G = WeightedGray(P[2], P[1], P[0]);
        const int I = std::min(8, static_cast<int>(std::trunc(G / 255.0 * 9)));
        Line[static_cast<size_t>(X)] = kRamp[I];
      }
      Out << Line << "\n";
    }
  }
  const std::string Text = Out.str();
  TFileStream AFile(FileName, fmCreate);
  AFile.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  FParams->FileName = FileName;
}

}  // namespace vindral
