#pragma once
// The "Parameters preview" dialog as the I/O component sees it: the shell
// installs a factory that builds its window (the I/O links no widgets).
// Without one, DoPreviews shows nothing and answers False.

#include <cstdint>
#include <functional>
#include <memory>

#include "imaging/io/RasterIO.h"

namespace vindral {

struct TPxPreviewsDialogSetup {
  bool LockPreview = false;  // ioppDefaultLockPreview
  bool ApplyButton = false;  // ioppApplyButton shows "&Apply"
  bool Simplified = true;
  TMsgLanguage MsgLanguage = msSystem;
  TFont Font;  // the component's PreviewFont
  // The record the dialog edits and the image its source view shows
  // (attached, not copied).
  TIOParamsVals* Params = nullptr;
  TPxBitmap* Source = nullptr;
};

class TPxPreviewsDialog {
 public:
  virtual ~TPxPreviewsDialog() = default;
  // False when none of Pages applies; the dialog is then not shown.
  virtual bool PreparePages(uint16_t Pages) = 0;
  // True when it closed with OK.
  virtual bool ShowModal() = 0;
};

using TPxPreviewsDialogFactory =
    std::function<std::unique_ptr<TPxPreviewsDialog>(TRasterIO& Owner, const TPxPreviewsDialogSetup& Setup)>;
void SetPreviewsDialogFactory(TPxPreviewsDialogFactory Factory);
const TPxPreviewsDialogFactory& PreviewsDialogFactory();

// The heights of the simplified dialog: its page control and the form
// (122 and 360 at 96 pixels per inch). The factor is 61/48 exactly: its
// rounded decimal form would truncate 96 pixels per inch to 121.
inline int PreviewsPageControlHeight(int PixelsPerInch) {
  return PixelsPerInch * 61 / 48;
}
inline int PreviewsFormHeight(int PixelsPerInch) {
  return static_cast<int>(PixelsPerInch * 3.75);
}

}  // namespace vindral
