#pragma once
// What the designer window decides without a window: its caption, which
// commands are enabled, the thumbnail a picture gets, which chosen files are
// new, the text cropper and the splitting of texts.

#include <functional>
#include <string>
#include <vector>

namespace vindral {

std::string DesignerCaption(const std::string& ProjectPath);

struct TDesignerInputs {
  int ImageCount = 0;
  bool HasPath = false;
  bool Modified = false;
  bool TitleUse = false;
  bool PreviewUse = false;
  bool SlideshowUse = false;
};

struct TDesignerControls {
  bool EditTitle = false, EditPreview = false, EditSlideshow = false;
  bool Build = false, BuildExe = false, Test = false;
  bool StartView = false;
  bool Save = false;
  std::string CountText;
};

TDesignerControls DesignerControlStates(const TDesignerInputs& In);

// The answer of "Daten wurden geändert. Speichern?".
enum class TSaveAnswer { Yes, No, Cancel };
// May the caller go on? Save runs on Yes and tells whether the project is
// unmodified afterwards.
bool ConfirmSaveRule(bool Modified, const std::function<TSaveAnswer()>& Ask, const std::function<bool()>& Save);

// The thumbnail of the list: the longer side at most 80 pixels.
void ListThumbnailSize(int Width, int Height, int& NewWidth, int& NewHeight);

// The chosen files in order that are not in the list yet (file names
// compared without case), each once.
std::vector<std::string> NewImages(const std::vector<std::string>& Existing, const std::vector<std::string>& Chosen);

// Text split at every Separator; an empty text gives one empty part.
void SplitString(const std::string& Text, const std::string& Separator, std::vector<std::string>& Parts);

// The text cropper: shortens a path (or any text of parts) to MaxWidth by
// putting "..." in place of middle parts. Width measures a text; without
// one, widths are character counts.
class TCropper {
 public:
  using TMeasure = std::function<int(const std::string&)>;
  void SetCanvas(TMeasure Measure) { FMeasure = std::move(Measure); }
  void SetText(const std::string& Value);
  void SetSeparator(const std::string& Value);
  void SetDirection(int Value);
  void SetMaxWidth(int Value);
  const std::string& Result() const { return FResult; }
  const std::vector<std::string>& Parts() const { return FParts; }
  bool HasDrive() const { return FHasDrive; }

  void SplitParts();
  void Refit();

 private:
  int W(const std::string& S) const;
  std::string FText;
  std::string FSeparator = "\\";
  int FDirection = 0;
  std::vector<std::string> FParts;
  bool FHasDrive = false;
  std::string FResult;
  int FMaxWidth = 0;
  TMeasure FMeasure;
};

std::string CropText(const std::string& Text, const TCropper::TMeasure& Canvas, int MaxWidth,
                     const std::string& Separator, int Direction);

// Whether the picture list takes a drop of its own entries at that place:
// over an entry that is not selected, or over empty space. The drop itself
// changes nothing.
struct TListDrop {
  bool OverEntry = false;
  bool EntrySelected = false;
};
bool ListDropAccepted(const TListDrop& Drop);

}  // namespace vindral
