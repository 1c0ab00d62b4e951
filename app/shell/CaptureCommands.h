#pragma once
// "&Schnappschuss": the capture settings and the snapshots, each taken into a
// new document window ("Schnappschuss n").

#include <functional>

#include "app/acquire/CaptureSettings.h"

class QWidget;

namespace vindral {

class TVindral_Child;

// What the capture commands need of the main window.
struct TCaptureHost {
  // Owns the dialog; hidden while the shot is taken.
  QWidget* Main = nullptr;
  // A new document window (not yet shown). The shot goes to the window's
  // LoadFromBitmap, which names it, fits the window to it and resets the
  // progress bar; a failed shot closes the window.
  std::function<TVindral_Child*()> NewDocument;
  // The windows changed: the main window follows the active one.
  std::function<void()> DocumentsChanged;
};

class TCaptureCommands {
 public:
  explicit TCaptureCommands(TCaptureHost Host) : FHost(std::move(Host)) {}

  // "Ei&nstellungen...": the capture dialog; its second button takes a shot
  // with the new settings at once.
  void Config();
  // "&Erstellen": waits for the trigger, captures and opens the shot.
  void Create();

  TCaptureSettings& Settings() { return FSettings; }
  void SetSettings(const TCaptureSettings& Value) { FSettings = Value; }
  int SnapshotCounter() const { return FSnapshotCounter; }
  // Called by the document window once it has taken a snapshot.
  int NextSnapshotNumber() { return FSnapshotCounter++; }

 private:
  TCaptureHost FHost;
  TCaptureSettings FSettings;
  int FSnapshotCounter = 1;
};

}  // namespace vindral
