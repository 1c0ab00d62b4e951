#pragma once
// TPxLayerTarget: the caller's view as the object, layer and layered codecs
// see it, and the only way a codec reaches it. The view takes a whole file
// (objects, layers) or a layered format's layers; in a background request
// for a view in a window it may be changed only in its own thread, so the
// codec checks the file where it runs and hands the change over with Post.

#include <functional>

namespace vindral {

class TPxView;
class TPxViewLayers;

class TPxLayerTarget {
 public:
  virtual ~TPxLayerTarget() = default;

  virtual TPxView& View() = 0;
  // The view's layers, for layered formats; nullptr for the other files.
  virtual TPxViewLayers* Layers() = 0;
  // True when the view may be changed only through Post.
  virtual bool Posts() = 0;
  // Runs Change later in the view's thread.
  virtual void Post(std::function<void()> Change) = 0;
};

}  // namespace vindral
