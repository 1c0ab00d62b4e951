#pragma once
// How the acquisition windows reach the main window without knowing it:
// a scan into a new document goes through the main window's own "Scan n"
// routine, which asks AcquireImage for the picture.

#include <functional>
#include <memory>

class QWidget;

namespace vindral {

class TPxBitmap;
class TPxTWainParams;

struct TAcquireHooks {
  // Makes a new document from one AcquireImage call; by default the main
  // window's "&Einlesen..." command.
  std::function<void()> ScanIntoNewDocument;
  // The window the dialogs belong to; by default the main window.
  std::function<QWidget*()> MainWindow;
};

TAcquireHooks& AcquireHooks();

// The parameters of the main window's own scanning ("&Quelle wählen...").
TPxTWainParams& MainTwainParams();

// One scan with Params (the main window's source when null) into Bitmap;
// False when it fails or is cancelled.
bool AcquireWithParams(TPxTWainParams* Params, TPxBitmap& Bitmap);

// Scans with Params through ScanIntoNewDocument: the parameters are lent to
// AcquireImage for that one call.
void ScanIntoNewDocument(TPxTWainParams& Params);

}  // namespace vindral
