/*
 * Turns the designer's inputs into control states, save decisions, thumbnail sizes, lists of new
 * files and shortened paths, without touching a window. Most of it is stateless; the cropper
 * caches its parts and result, and its setters refresh them when a value changes. Parts must be
 * split before the text is refitted, because fitting reads the first and last part.
 */
#include "player/designer/DesignerRules.h"

#include <QString>
#include <algorithm>

namespace vindral {

std::string DesignerCaption(const std::string& ProjectPath) {
  return "Diashow erstellen - [" + (ProjectPath.empty() ? std::string("Unbenannt") : ProjectPath) + "]";
}

TDesignerControls DesignerControlStates(const TDesignerInputs& In) {
  TDesignerControls C;
  C.CountText = std::to_string(In.ImageCount);
  C.EditTitle = In.TitleUse;
  C.EditPreview = In.PreviewUse;
  C.EditSlideshow = In.SlideshowUse;
  // Building needs a picture, a path and at least one of preview and slideshow; StartView needs
  // both of those.
  C.Build = In.ImageCount >= 1 && In.HasPath && (In.PreviewUse || In.SlideshowUse);
  C.BuildExe = C.Test = C.Build;
  C.StartView = In.PreviewUse && In.SlideshowUse;
  C.Save = In.Modified;
  return C;
}

bool ConfirmSaveRule(bool Modified, const std::function<TSaveAnswer()>& Ask, const std::function<bool()>& Save) {
  if (!Modified) return true;
  switch (Ask()) {
    case TSaveAnswer::Yes:
      // A save that reports false stops the caller just as Cancel does.
      return Save();
    case TSaveAnswer::No:
      return true;
    case TSaveAnswer::Cancel:
      break;
  }
  return false;
}

void ListThumbnailSize(int Width, int Height, int& NewWidth, int& NewHeight) {
  NewWidth = Width;
  NewHeight = Height;
  // Small pictures keep their size and are not enlarged.
  if (Width <= 80 && Height <= 80) return;
  if (Height < Width) {
    NewWidth = 80;
    NewHeight = static_cast<int>(static_cast<double>(Height) * 80.0 / Width);
  } else {
    NewWidth = static_cast<int>(static_cast<double>(Width) * 80.0 / Height);
    NewHeight = 80;
  }
  // Truncation can reach zero: 1000x5 scales to 80x0 and ends as 80x1.
  if (NewWidth < 1) NewWidth = 1;
  if (NewHeight < 1) NewHeight = 1;
}

std::vector<std::string> NewImages(const std::vector<std::string>& Existing, const std::vector<std::string>& Chosen) {
  std::vector<QString> Seen;
  for (const auto& E : Existing) Seen.push_back(QString::fromStdString(E).toLower());
  std::vector<std::string> Result;
  for (const auto& C : Chosen) {
    const QString Key = QString::fromStdString(C).toLower();
    if (std::find(Seen.begin(), Seen.end(), Key) != Seen.end()) continue;
    // Remembering the accepted file also drops repeats within Chosen; the result keeps the
    // original spelling.
    Seen.push_back(Key);
    Result.push_back(C);
  }
  return Result;
}

void SplitString(const std::string& Text, const std::string& Separator, std::vector<std::string>& Parts) {
  std::size_t Start = 0;
  // An empty separator would match at Start forever. Parts is appended to, not cleared, and a
  // trailing separator yields a final empty part.
  if (!Separator.empty())
    for (std::size_t At; (At = Text.find(Separator, Start)) != std::string::npos; Start = At + Separator.size())
      Parts.push_back(Text.substr(Start, At - Start));
  Parts.push_back(Text.substr(Start));
}

int TCropper::W(const std::string& S) const {
  // QString counts UTF-16 units, so an umlaut counts as one, not as its two UTF-8 bytes.
  return FMeasure ? FMeasure(S) : static_cast<int>(QString::fromStdString(S).size());
}

void TCropper::SetText(const std::string& Value) {
  if (Value == FText) return;
  FText = Value;
  SplitParts();
  Refit();
}

void TCropper::SetSeparator(const std::string& Value) {
  if (Value == FSeparator) return;
  FSeparator = Value;
  SplitParts();
  Refit();
}

void TCropper::SetDirection(int Value) {
  if (Value == FDirection) return;
  FDirection = Value;
  Refit();
}

void TCropper::SetMaxWidth(int Value) {
  if (Value == FMaxWidth) return;
  FMaxWidth = Value;
  Refit();
}

void TCropper::SplitParts() {
  FParts.clear();
  SplitString(FText, FSeparator, FParts);
  // SplitString adds at least one part, so front() is valid even for an empty text.
  FHasDrive = FParts.front().size() >= 2 && FParts.front().back() == ':';
}

// Tries the full text, then drive, dots and last part with as many middle parts as fit, then dots
// and last part, then the last part alone, which may still exceed the width.
void TCropper::Refit() {
  if (FText.empty() || W(FText) <= FMaxWidth) {
    FResult = FText;
    return;
  }
  const std::string E = "..." + FSeparator;
  const std::string& L = FParts.back();
  const int C = W(E) + W(L);
  if (C >= FMaxWidth) {
    FResult = L;
    return;
  }
  const std::string P = FHasDrive ? FParts.front() + FSeparator : std::string();
  const int First = FHasDrive ? 1 : 0;
  if (C + W(P) >= FMaxWidth) {
    FResult = E + L;
    return;
  }
  std::string M;
  const int Last = static_cast<int>(FParts.size()) - 2;
  // Direction 0 keeps middle parts from the end, other values from the start. With character
  // widths and a maximum of 14, C:\aaaa\b\c.txt becomes C:\...\b\c.txt for 0 and C:\...\c.txt for
  // 1.
  if (FDirection == 0) {
    for (int K = Last; K >= First; --K) {
      const std::string Candidate = FParts[K] + FSeparator + M;
      if (C + W(P) + W(Candidate) > FMaxWidth) break;
      M = Candidate;
    }
    FResult = P + E + M + L;
  } else {
    for (int K = First; K <= Last; ++K) {
      const std::string Candidate = M + FParts[K] + FSeparator;
      if (C + W(P) + W(Candidate) > FMaxWidth) break;
      M = Candidate;
    }
    FResult = P + M + E + L;
  }
}

std::string CropText(const std::string& Text, const TCropper::TMeasure& Canvas, int MaxWidth,
                     const std::string& Separator, int Direction) {
  TCropper Cropper;
  // SetCanvas does not refit, so the measure has to be in place before the text is set.
  Cropper.SetCanvas(Canvas);
  Cropper.SetSeparator(Separator);
  Cropper.SetDirection(Direction);
  Cropper.SetMaxWidth(MaxWidth);
  Cropper.SetText(Text);
  return Cropper.Result();
}

bool ListDropAccepted(const TListDrop& Drop) {
  return !Drop.OverEntry || !Drop.EntrySelected;
}

}  // namespace vindral
