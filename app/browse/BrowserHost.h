#pragma once
// What the browser needs of the main window, filled by the program at
// start-up, and the two entries of the main window's services that the
// browser fills in turn.

#include <functional>
#include <string>

class QMdiArea;

namespace vindral {

class TVindral_Browser;

struct TBrowserHost {
  // The main window's document area; the browser is one of its windows.
  std::function<QMdiArea*()> MdiArea;
  // Opens a picture as a document and adds it to the recent-file list.
  std::function<void(const std::string& FileName)> OpenImageFile;
  // The main window's progress bar, 0..100.
  std::function<void(int Percent)> SetProgress;
};

TBrowserHost& BrowserHost();

// Takes Host and fills the main window's "open the browser (or bring it to
// the front) on a start folder" and "is a browser open" entries.
void RegisterBrowseServices(const TBrowserHost& Host, std::function<void(const std::string& Folder)>& OpenBrowser,
                            std::function<bool()>& BrowserOpen);

// The first browser window of the document area, or nullptr.
TVindral_Browser* FindBrowser();
// Creates the browser on StartFolder ("" for the last folder of the
// settings) or brings the open one to the front, going to StartFolder.
TVindral_Browser* OpenBrowserWindow(const std::string& StartFolder);

}  // namespace vindral
