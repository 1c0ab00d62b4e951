#pragma once
// What the print dialog needs of the main window, filled by the program at
// start-up, and the main window's print entry that the dialog fills.

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "app/print/PrintSources.h"

class QWidget;

namespace vindral {

// One open document window as the dialog lists it.
struct TPrintWindowPicture {
  std::string Caption;
  int Width = 0, Height = 0, Dpi = 0;
  void* Window = nullptr;
  std::function<QImage()> Image;  // a copy of the window's picture
};

struct TPrintHost {
  // The document windows in the main window's order (browsers left out).
  std::function<std::vector<TPrintWindowPicture>()> DocumentPictures;
  // The open-picture dialog's filter ("Text|*.BMP;*.JPG|...").
  std::function<std::string()> OpenDialogFilter;
};

TPrintHost& PrintHost();

// Takes Host and fills the main window's "&Drucken..." entry.
void RegisterPrintServices(const TPrintHost& Host,
                           std::function<void(QWidget* Owner, const TPrintSources& Sources)>& RunPrintDialog);

// The upper-cased mask list: the second field of the filter.
std::string PictureMaskList(const std::string& Filter);
// The folder scanner's rule: "*" + the upper-cased extension anywhere in Masks.
bool IsPictureFile(const std::string& FileName, const std::string& Masks);
// The picture files of Folder (and its subfolders), in the scanner's order.
std::vector<std::string> FindFolderPictures(const std::string& Folder, bool Subfolders, const std::string& Masks);

}  // namespace vindral
