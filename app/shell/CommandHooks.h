#pragma once
// What the image, selection and view commands need of the editing dialogs,
// the magnifier, the Gaussian blur and the tool selection, which live in
// their own units of the program. Each unit fills its entry at start-up
// (`CommandHooks()`); a command whose entry is empty does nothing, so a
// build without the unit stays usable.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Colors.h"

class QWidget;

namespace vindral {

class TPxBitmap;
class TRasterProc;
class TRasterVect;

// "&Bildgröße...": filled with the image's values; on OK the user's.
struct TResampleRequest {
  double Width = 0, Height = 0;            // pixels
  double PrintWidth = 0, PrintHeight = 0;  // centimetres
  double DPI = 0;
  int Filter = 6;         // index of the filter list, "Mitchell"
  bool Recompute = true;  // "Bild neuberechnen"
};

// "&Arbeitsfläche...".
struct TCanvasRequest {
  int OldWidth = 0, OldHeight = 0;
  double Width = 0, Height = 0;
  bool CenterH = true, CenterV = true;
  double Left = 0, Top = 0;
};

// "&Schwarz/Weiß...".
struct TBlackWhiteRequest {
  int Dithering = 0;  // 0 threshold, 1 ordered
  bool Auto = true;   // the "Auto" button is down
  std::string ThresholdText;
};

// "Per &Eingabe...": the dialog previews on a copy of Source.
struct TRotateRequest {
  TRasterVect* Source = nullptr;
  double Angle = 0;
  bool Antialias = true;
  TColor Color = 0;  // the dialog's first colour: the new corners
};

// "&Ausrichten...": Result 1 is OK with Aligned holding the turned image,
// 4 is "Automatisch (nur bei Text)", 0 cancelled.
struct TAlignRequest {
  TRasterVect* Source = nullptr;
  int Result = 0;
  std::unique_ptr<TPxBitmap> Aligned;
  bool Antialias = true;
  TColor Color = 0;
};

struct TCommandHooks {
  // Each returns True for OK.
  std::function<bool(QWidget* Owner, TResampleRequest& Request)> ResampleDialog;
  std::function<bool(QWidget* Owner, TCanvasRequest& Request)> CanvasDialog;
  std::function<bool(QWidget* Owner, TBlackWhiteRequest& Request)> BlackWhiteDialog;
  std::function<bool(QWidget* Owner, TRotateRequest& Request)> RotateDialog;
  std::function<void(QWidget* Owner, TAlignRequest& Request)> AlignDialog;
  // The histogram of the document's view, modal.
  std::function<void(QWidget* Owner, TRasterVect& View)> HistogramDialog;
  // The lines of "Bild&info...", modal; without it a plain text window shows them.
  std::function<void(QWidget* Owner, const std::vector<std::string>& Lines)> InfoDialog;
  // Makes the magnifier window (owned by the application, not shown yet).
  std::function<QWidget*()> CreateMagnifier;
  // Blurs a 24-bit bitmap in place; raises for other formats.
  std::function<void(TPxBitmap& Bitmap, double Radius)> GBlur;
  // Hands a tool number to every document and the tool panel.
  std::function<void(int Tool)> SelectTool;
};

TCommandHooks& CommandHooks();

}  // namespace vindral
