#pragma once
// "Scannen..." of "&Datei": one picture from the scanner into a new document
// window ("Scan n").

#include <functional>

class QWidget;

namespace vindral {

class TDocument;
class TVindral_Child;

// What the scan command needs of the main window.
struct TScanHost {
  // Owns the error message.
  QWidget* Main = nullptr;
  // A new document window (not yet shown); null when none could be made.
  // The command shows it, fits it to the scan and frees it when nothing
  // came: that is the window's part, the scan itself is the document's.
  std::function<TVindral_Child*()> NewDocument;
  std::function<void(int Percent)> SetProgress;
  // The windows changed: the main window follows the active one.
  std::function<void()> DocumentsChanged;
};

struct TScanOutcome {
  bool Scanned = false;
  // The scanner reported an error (a cancelled scan is no failure).
  bool Failed = false;
};

// One picture from the scanner (the acquisition service, else SANE through
// the document's I/O) into Doc's image, which is then named
// "Scan <Number>". Raises nothing: a fault is a failed scan.
TScanOutcome ScanIntoDocument(TDocument& Doc, int Number);

class TScanCommands {
 public:
  explicit TScanCommands(TScanHost Host) : FHost(std::move(Host)) {}

  void Acquire();

 private:
  TScanHost FHost;
  int FScanCounter = 1;
};

}  // namespace vindral
