#pragma once
// "Scannen..." of "&Datei": one picture from the scanner into a new document
// window ("Scan n").

#include <functional>

class QWidget;

namespace vindral {

class TVindral_Child;

// What the scan command needs of the main window.
struct TScanHost {
  // Owns the error message.
  QWidget* Main = nullptr;
  // A new document window (not yet shown); null when none could be made.
  std::function<TVindral_Child*()> NewDocument;
  std::function<void(int Percent)> SetProgress;
  // The windows changed: the main window follows the active one.
  std::function<void()> DocumentsChanged;
};

class TScanCommands {
 public:
  explicit TScanCommands(TScanHost Host) : FHost(std::move(Host)) {}

  void Acquire();

 private:
  TScanHost FHost;
  int FScanCounter = 1;
};

}  // namespace vindral
