#pragma once
// What the print dialog may print from: the open document windows and the
// browser.

namespace vindral {

struct TPrintSources {
  bool ImagesLoaded = false;
  bool BrowserOpen = false;
};

}  // namespace vindral
