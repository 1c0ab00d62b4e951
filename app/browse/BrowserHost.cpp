/*
 * Links the main window and the picture browser through one shared set of callbacks. Registration
 * stores them; opening and querying then search the document area's windows. Until an area is
 * supplied, both find nothing.
 */
#include "app/browse/BrowserHost.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include "app/browse/Browser.h"

namespace vindral {

TBrowserHost& BrowserHost() {
  static TBrowserHost Host;
  return Host;
}

TVindral_Browser* FindBrowser() {
  QMdiArea* Area = BrowserHost().MdiArea ? BrowserHost().MdiArea() : nullptr;
  if (!Area) return nullptr;
  // A browser that is already closing may still be listed; skipping it makes the next open request
  // create a new window.
  for (QMdiSubWindow* W : Area->subWindowList())
    if (auto* B = qobject_cast<TVindral_Browser*>(W); B && !B->Closing()) return B;
  return nullptr;
}

TVindral_Browser* OpenBrowserWindow(const std::string& StartFolder) {
  QMdiArea* Area = BrowserHost().MdiArea ? BrowserHost().MdiArea() : nullptr;
  if (!Area) return nullptr;
  if (TVindral_Browser* B = FindBrowser()) {
    Area->setActiveSubWindow(B);
    B->raise();
    if (!StartFolder.empty()) B->GoToFolder(StartFolder);
    return B;
  }
  auto* B = new TVindral_Browser(StartFolder);
  // A new browser fits into the document area (settings may size it later).
  const QSize Room = Area->viewport()->size();
  // Only shrinks: in a 1000x600 viewport, a 1200x500 browser becomes 1000x500. An area of 200 or
  // less either way leaves the size alone.
  if (Room.width() > 200 && Room.height() > 200)
    B->resize(std::min(B->width(), Room.width()), std::min(B->height(), Room.height()));
  Area->addSubWindow(B);
  B->show();
  Area->setActiveSubWindow(B);
  return B;
}

void RegisterBrowseServices(const TBrowserHost& Host, std::function<void(const std::string& Folder)>& OpenBrowser,
                            std::function<bool()>& BrowserOpen) {
  BrowserHost() = Host;
  // Both entries search afresh at each call, so no window pointer is kept that could outlive its
  // browser.
  OpenBrowser = [](const std::string& Folder) { OpenBrowserWindow(Folder); };
  BrowserOpen = [] { return FindBrowser() != nullptr; };
}

}  // namespace vindral
