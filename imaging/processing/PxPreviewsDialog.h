#pragma once
// The processing previews dialog as the processing component sees it. The
// window itself lives with the application's dialogs, which install a
// factory; without one the component shows nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/processing/PxProcessingUnit.h"
#include "platform/graphics/Types.h"

namespace vindral {

class TRasterProc;

// Selects the dialog's pages; which bit shows which page is the dialog's.
using TPreviewsPageSet = uint16_t;

// What the component hands the dialog before showing it.
struct TPxPreviewsDialogSetup {
  TPreviewsPageSet Pages = 0;
  bool Resizable = false;
  int Width = 0, Height = 0;  // 0 or less: Trunc(ppi / 96 x 536) and Trunc(ppi / 96 x 421)
  int Left = -1, Top = -1;    // both negative: centred on the screen
  TColor Background = 0;
  bool LockPreview = false;
  bool ShowResetButton = true;
  bool HardReset = true;
  bool KeepSelectedPage = true;
  int MsgLanguage = 0;
  std::string FilterFolder;
  TIPDialogParams* Params = nullptr;
  std::vector<std::string>* AppliedSteps = nullptr;
};

class TPxPreviewsDialog {
 public:
  virtual ~TPxPreviewsDialog() = default;
  virtual void Setup(const TPxPreviewsDialogSetup& Setup) = 0;
  // The copy of the area the dialog previews on (px24RGB, alpha when the
  // image has one); filled by the component before Execute.
  virtual TPxBitmap& Source() = 0;
  // Modal; true for OK.
  virtual bool Execute() = 0;
  // After OK: the picture to apply, its lock-preview check box and the
  // caption of the applied steps.
  virtual TPxBitmap& Result() = 0;
  virtual bool LockPreview() const = 0;
  virtual std::string AppliedCaption() const = 0;
};

using TPxPreviewsDialogFactory = std::function<std::unique_ptr<TPxPreviewsDialog>(TRasterProc& Owner)>;
// An empty factory takes the dialog away again.
void SetPreviewsDialogFactory(TPxPreviewsDialogFactory Factory);
std::unique_ptr<TPxPreviewsDialog> CreatePreviewsDialog(TRasterProc& Owner);

}  // namespace vindral
