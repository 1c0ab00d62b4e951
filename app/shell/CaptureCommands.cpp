/*
 * Takes screen shots into new document windows. Config edits a copy of the settings and adopts it
 * unless the dialog returns 0; result 2 goes straight on to Create, which hides the main window,
 * waits for the trigger, captures and hands the shot to a fresh window.
 */
#include "app/shell/CaptureCommands.h"

#include <QApplication>

#include "app/shell/Child.h"
#include "app/shell/CommandRules.h"
#include "app/shell/ScreenCapture.h"
#include "app/shell/ShellDialogs.h"
#include "app/shell/ShellServices.h"

namespace vindral {

void TCaptureCommands::Config() {
  if (!ShellServices().RunCaptureDialog) return;
  TCaptureSettings S = FSettings;
  const int Result = ShellServices().RunCaptureDialog(FHost.Main, S);
  if (Result == 0) return;
  // Repairs the input before it is adopted: an unreadable hotkey becomes F11.
  if (TCaptureHotkey Key; !ParseCaptureHotkey(S.Hotkey, Key)) S.Hotkey = "F11";
  S.Timer = CaptureDelaySeconds(S.Timer);
  FSettings = S;
  if (Result == 2) Create();
}

void TCaptureCommands::Create() {
  TCaptureHotkey Key;
  if (!ParseCaptureHotkey(FSettings.Hotkey, Key)) Key = TCaptureHotkey();
  TPxBitmap Shot;
  bool Taken = false;
  FHost.Main->hide();
  QApplication::processEvents();
  try {
    if (WaitForCaptureTrigger(FSettings.Activate, Key, FSettings.Timer)) Taken = CaptureByMode(FSettings.Mode, Shot);
  } catch (...) {
    // Without this an exception would leave the program running with its main window hidden.
    FHost.Main->show();
    throw;
  }
  FHost.Main->show();
  if (!Taken || Shot.Width() <= 0 || Shot.Height() <= 0) return;
  Shot.SetPixelFormat(px24RGB);
  TVindral_Child* C = FHost.NewDocument();
  C->show();
  bool Ok = false;
  try {
    Ok = C->LoadFromBitmap(Shot);
  } catch (...) {
    Ok = false;
  }
  if (!Ok) {
    // Marked unmodified first, so that closing asks no save question.
    C->SetModified(false);
    C->close();
    MessageDlg(FHost.Main, "Fehler beim Schnappschuss!", TMsgKind::Error);
  }
  FHost.DocumentsChanged();
}

}  // namespace vindral
