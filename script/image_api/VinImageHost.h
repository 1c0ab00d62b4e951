#pragma once
// What a script image needs of the program's document windows: the image
// of the document a window identifier names, and a way to replace it. The
// main window implements it; the script library knows no windows.

namespace vindral {

class TPxBitmap;

class TVinWindowHost {
 public:
  virtual ~TVinWindowHost() = default;
  // The image of the document window Window; null when Window names no open
  // document window (0, a closed window, the picture browser).
  virtual TPxBitmap* DocumentImage(int Window) = 0;
  // Replaces the document's image by a copy of Image and marks the document
  // modified, without an undo entry. Does nothing for a window that is not a
  // document window.
  virtual void ReplaceDocumentImage(int Window, TPxBitmap& Image) = 0;
};

}  // namespace vindral
