/*
 * Connects the print dialog to the main window and picks out the picture files of a folder.
 * Registration stores the host's callbacks in one shared object and hands back a function that
 * runs the dialog modally. The folder search tests each path against a mask list that must already
 * be upper-cased, as the filter parsing returns it.
 */
#include "app/print/PrintHost.h"

#include <QApplication>
#include <QString>

#include "app/browse/BrowserHost.h"
#include "app/print/PrintDlg.h"
#include "foundation/files/QHDirScan.h"

namespace vindral {

TPrintHost& PrintHost() {
  static TPrintHost Host;
  return Host;
}

void RegisterPrintServices(const TPrintHost& Host,
                           std::function<void(QWidget* Owner, const TPrintSources& Sources)>& RunPrintDialog) {
  // Replaces the whole shared host, so a later registration overwrites both callbacks.
  PrintHost() = Host;
  RunPrintDialog = [](QWidget* Owner, const TPrintSources& Sources) {
    TVindral_PrintDlg Dlg(Owner);
    Dlg.SetSources(Sources);
    Dlg.exec();
  };
}

// "Text|*.bmp;*.jpg|All|*.*" gives "*.BMP;*.JPG"; without a '|' the list is empty and no file
// matches.
std::string PictureMaskList(const std::string& Filter) {
  const std::size_t First = Filter.find('|');
  if (First == std::string::npos) return {};
  const std::size_t Second = Filter.find('|', First + 1);
  return QString::fromStdString(
             Filter.substr(First + 1, Second == std::string::npos ? std::string::npos : Second - First - 1))
      .toUpper()
      .toStdString();
}

bool IsPictureFile(const std::string& FileName, const std::string& Masks) {
  const std::size_t Slash = FileName.find_last_of('/');
  const std::size_t Dot = FileName.find_last_of('.');
  // A name without extension would make "*" alone, which every list holds.
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash) || Dot + 1 == FileName.size())
    return false;
  const std::string Mask = "*" + QString::fromStdString(FileName.substr(Dot)).toUpper().toStdString();
  // Whole masks only, so that "x.JP" is not taken for a "*.JPG".
  std::size_t Start = 0;
  // At the last mask End is Masks.size(), so Start becomes size + 1 and the loop ends.
  while (Start <= Masks.size()) {
    const std::size_t End = std::min(Masks.find(';', Start), Masks.size());
    if (Masks.compare(Start, End - Start, Mask) == 0) return true;
    Start = End + 1;
  }
  return false;
}

std::vector<std::string> FindFolderPictures(const std::string& Folder, bool Subfolders, const std::string& Masks) {
  std::vector<std::string> Files;
  TQHDirScan Scan;
  Scan.SetDirectory(Folder);
  Scan.SetFileName("*.*");
  Scan.SetSubdirectories(Subfolders);
  Scan.OnIdle = [] { QApplication::processEvents(); };
  // Captures locals by reference, so the handler must not outlive this call.
  Scan.OnProcessFile = [&](TQHDirScan*, const std::string& Path, const TQHFindData&) {
    if (IsPictureFile(Path, Masks)) Files.push_back(Path);
  };
  Scan.Execute();
  return Files;
}

}  // namespace vindral
