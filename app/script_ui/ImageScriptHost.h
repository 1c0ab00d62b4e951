#pragma once
// What the image script functions need of the main window: its child
// windows (documents and at most one picture browser, in the window's
// order), the documents' views and files, the browser's pictures, the
// status and progress bars, the format lists, the argument list and the
// close after the run. The shell implements it in a few lines.

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vindral {

class TRasterIO;
class VUvidaZaDaze;

class TImageScriptHost {
 public:
  virtual ~TImageScriptHost() = default;
  // The owner of the dialogs.
  virtual QWidget* Window() = 0;
  // ParamStr(0..n) of the run: the program, the script as named, the rest.
  virtual const std::vector<std::string>& ScriptParams() = 0;
  virtual void SetProgress(int Percent) = 0;
  // The first panel of the status bar.
  virtual void SetStatusInfo(const std::string& Text) = 0;
  // The main window closes when the current run ends.
  virtual void RequestQuit() = 0;
  // The variable Vin_BatchRun: True while a script from the command line runs.
  virtual bool BatchRun() = 0;
  virtual void SetBatchRun(bool Value) = 0;

  // ---- formats ---------------------------------------------------------------------------------
  virtual const std::vector<std::string>& OpenFormats() = 0;
  virtual const std::vector<std::string>& OpenExtensions() = 0;
  virtual const std::vector<std::string>& SaveFormats() = 0;
  virtual const std::vector<std::string>& SaveExtensions() = 0;
  // The image open dialog's filter ("Alle Formate|*.tif;...|...").
  virtual std::string OpenFilter() = 0;

  // ---- child windows ---------------------------------------------------------------------------
  virtual std::vector<QWidget*> ChildWindows() = 0;
  // The active child window, null when none.
  virtual QWidget* ActiveChild() = 0;
  // The document's view; null when Child is no document window.
  virtual VUvidaZaDaze* DocumentView(QWidget* Child) = 0;
  // The rest take a document window.
  virtual TRasterIO& DocumentIO(QWidget* Document) = 0;
  // The caption, that is the file path ("Unbenannt" for a new one).
  virtual std::string DocumentCaption(QWidget* Document) = 0;
  virtual void SetDocumentCaption(QWidget* Document, const std::string& Caption) = 0;
  // Set once the document was loaded from or saved to a file.
  virtual bool DocumentHasFile(QWidget* Document) = 0;
  // Saves under the caption; Mode 1 gives the file back the date it had
  // when loaded. Raises when the file cannot be written.
  virtual void SaveDocument(QWidget* Document, int Mode) = 0;
  // A new "Unbenannt" document of that size and format (platform bitmap
  // pixel format numbers); null when it failed.
  virtual QWidget* NewImageWindow(int Width, int Height, int PixelFormat) = 0;
  // The main window's open routine: the resulting (or already open) window.
  virtual QWidget* OpenImageFile(const std::string& FileName) = 0;

  // ---- the picture browser (Kind: 0 all, 1 checked, 2 selected) --------------------------------
  // Null when no browser window is open.
  virtual QWidget* Browser() = 0;
  virtual std::string BrowserFolder() = 0;
  virtual int BrowserCount(int Kind) = 0;
  // The file name (without folder) of the first or next picture of Kind.
  virtual std::optional<std::string> BrowserFirstPicture(int Kind) = 0;
  virtual std::optional<std::string> BrowserNextPicture(int Kind) = 0;
  // Reads the folder tree and the current folder's pictures again.
  virtual void BrowserRefresh() = 0;
};

}  // namespace vindral
