/*
 * Lets script images read and replace the picture of an open document, found anew on each call by
 * the identifier kept in a property of its child window, so no document pointer is stored between
 * calls.
 */
#include "app/shell/ScriptImageWindows.h"

#include <QVariant>

#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/view/VUvidaZaDaze.h"

namespace vindral {

namespace {

// The property in which the image script functions keep a child window's
// identifier.
constexpr const char* kScriptWindowIdProperty = "VindralScriptWindowId";

class TScriptImageWindows : public TVinWindowHost {
 public:
  explicit TScriptImageWindows(TVindral_Main& Main) : FMain(Main) {}

  TPxBitmap* DocumentImage(int Window) override {
    TVindral_Child* D = Find(Window);
    return D && D->View() ? D->View()->IEBitmap() : nullptr;
  }
  void ReplaceDocumentImage(int Window, TPxBitmap& Image) override {
    TVindral_Child* D = Find(Window);
    if (!D || !D->View() || !D->View()->IEBitmap()) return;
    // The document keeps its own bitmap object and only takes over the contents; the view and the
    // modified mark follow.
    D->View()->IEBitmap()->Assign(Image);
    D->View()->Update();
    D->View()->ImageChange();
    D->SetModified(true);
  }

 private:
  TVindral_Child* Find(int Window) {
    if (Window == 0) return nullptr;
    for (TVindral_Child* D : FMain.Documents()) {
      const QVariant Id = D->property(kScriptWindowIdProperty);
      // A child without the property, or one already closing, never matches.
      if (Id.isValid() && Id.toInt() == Window && !D->Closing()) return D;
    }
    return nullptr;
  }
  TVindral_Main& FMain;
};

}  // namespace

std::unique_ptr<TVinWindowHost> MakeScriptImageWindows(TVindral_Main& Main) {
  return std::make_unique<TScriptImageWindows>(Main);
}

}  // namespace vindral
