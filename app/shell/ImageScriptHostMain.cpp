// The main window as the image script functions see it.

#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeView>

#include "app/browse/Browser.h"
#include "app/browse/BrowserHost.h"
#include "app/script_ui/ImageScriptFunctions.h"
#include "app/script_ui/ImageScriptRules.h"
#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/shell/NewRasterVect.h"

namespace vindral {

namespace {

// Adapter between the script functions and the main window. It keeps no state beyond a reference
// to the window, which also owns it, so each answer reflects the window at the time of the call.
class TMainImageScriptHost : public TImageScriptHost {
 public:
  explicit TMainImageScriptHost(TVindral_Main& Main) : FMain(Main) {}

  QWidget* Window() override { return &FMain; }
  const std::vector<std::string>& ScriptParams() override { return FMain.ScriptArguments(); }
  void SetProgress(int Percent) override { FMain.SetProgress(Percent); }
  void SetStatusInfo(const std::string& Text) override { FMain.SetStatusText(0, QString::fromStdString(Text)); }
  // Only sets a flag, so the window is not closed under the running script.
  void RequestQuit() override { FMain.SetCloseAfterScript(true); }
  bool BatchRun() override { return FMain.BatchRun(); }
  void SetBatchRun(bool Value) override { FMain.SetBatchRun(Value); }

  const std::vector<std::string>& OpenFormats() override { return FMain.OpenDescriptions(); }
  const std::vector<std::string>& OpenExtensions() override { return FMain.OpenExtensions(); }
  const std::vector<std::string>& SaveFormats() override { return FMain.SaveDescriptions(); }
  const std::vector<std::string>& SaveExtensions() override { return FMain.SaveExtensions(); }
  std::string OpenFilter() override { return OpenDialogFilter(); }

  // Subwindows that are not documents are listed too, as the cast gives null for them; only
  // documents already closing are left out.
  std::vector<QWidget*> ChildWindows() override {
    std::vector<QWidget*> Out;
    for (QMdiSubWindow* W : FMain.MdiArea()->subWindowList()) {
      auto* D = qobject_cast<TVindral_Child*>(W);
      if (D && D->Closing()) continue;
      Out.push_back(W);
    }
    return Out;
  }
  // While a script runs the main window is disabled and may lose the
  // focus; the child that was active last stays the active one.
  QWidget* ActiveChild() override {
    if (QMdiSubWindow* W = FMain.MdiArea()->currentSubWindow()) return W;
    // In this order the most recently activated window comes last, hence back(). The result is
    // null only if there are no subwindows.
    const QList<QMdiSubWindow*> History = FMain.MdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder);
    return History.isEmpty() ? nullptr : History.back();
  }
  // Gives null for a null pointer, for a window that is not a document and for a document that is
  // closing, so the result also serves as a test before the document functions below.
  VUvidaZaDaze* DocumentView(QWidget* Child) override {
    auto* D = qobject_cast<TVindral_Child*>(Child);
    return D && !D->Closing() ? D->View() : nullptr;
  }
  TRasterIO& DocumentIO(QWidget* Document) override { return Doc(Document).RasterIO(); }
  std::string DocumentCaption(QWidget* Document) override { return Doc(Document).Caption(); }
  void SetDocumentCaption(QWidget* Document, const std::string& Caption) override { Doc(Document).SetCaption(Caption); }
  bool DocumentHasFile(QWidget* Document) override { return Doc(Document).HasFileName(); }
  void SaveDocument(QWidget* Document, int Mode) override { Doc(Document).SaveDocument(Mode); }
  QWidget* NewImageWindow(int Width, int Height, int PixelFormat) override {
    TPxPixelFormat Format;
    // Size and format number are checked before a window is made, so bad values from a script give
    // null and leave no empty window behind.
    if (Width <= 0 || Height <= 0 || !PixelFormatOfNumber(PixelFormat, Format)) return nullptr;
    TVindral_Child* C = FMain.NewImageWindow(Width, Height, Format);
    // The new window is the active one, also while the run keeps the main
    // window disabled.
    if (C && FMain.MdiArea()->activeSubWindow() != C) FMain.MdiArea()->setActiveSubWindow(C);
    return C;
  }
  QWidget* OpenImageFile(const std::string& FileName) override { return FMain.OpenImageFile(FileName); }

  QWidget* Browser() override { return FindBrowser(); }
  // Needs an open browser, as do the functions below; Browser() tells whether there is one.
  std::string BrowserFolder() override { return FindBrowser()->GetFolder(); }
  // Kind 0 counts all pictures and 2 the selected ones; any other value counts the checked ones.
  // With five pictures, two selected and three checked, 0 gives 5, 2 gives 2 and 1 gives 3.
  int BrowserCount(int Kind) override {
    TVindral_Browser* B = FindBrowser();
    const int Count = B->Pictures().Count();
    if (Kind == 0) return Count;
    if (Kind == 2) return static_cast<int>(B->SelectedIndices().size());
    int Checked = 0;
    for (int I = 0; I < Count; ++I) Checked += B->IsChecked(I) ? 1 : 0;
    return Checked;
  }
  std::optional<std::string> BrowserFirstPicture(int Kind) override {
    return NameOf(FindBrowser()->FirstPicture(Kind));
  }
  std::optional<std::string> BrowserNextPicture(int Kind) override { return NameOf(FindBrowser()->NextPicture(Kind)); }
  void BrowserRefresh() override {
    // The folder is left and entered again: its cache is written and its
    // pictures are read anew (the tree follows the file system by itself).
    TVindral_Browser* B = FindBrowser();
    const QModelIndex I = B->vetDirs->currentIndex();
    // Selecting the current index again would emit nothing, as Qt signals only a change. The
    // signal is therefore sent by hand, with the same folder as the new and the previous index.
    emit B->vetDirs->selectionModel()->currentChanged(I, I);
  }

 private:
  // The window must be a TVindral_Child: the cast result is dereferenced directly, so callers pass
  // only windows known to be documents.
  static TVindral_Child& Doc(QWidget* W) { return *qobject_cast<TVindral_Child*>(W); }
  // Turns a null picture, the end of a walk or an empty result, into no value, which a script can
  // tell from an empty name.
  static std::optional<std::string> NameOf(const TPicData* P) {
    return P ? std::optional<std::string>(P->FileName) : std::nullopt;
  }
  TVindral_Main& FMain;
};

}  // namespace

// Built on first use and kept from then on. The host comes first because the function table is
// made from a reference to it, so the host must live as long as the table is used.
const TVindralFunctionTable& TVindral_Main::ImageScriptFunctions() {
  if (!FImageScriptHost) {
    FImageScriptHost = std::make_unique<TMainImageScriptHost>(*this);
    FImageScriptFunctions = std::make_unique<TVindralFunctionTable>(MakeImageScriptFunctions(*FImageScriptHost));
  }
  return *FImageScriptFunctions;
}

TImageScriptHost& TVindral_Main::ImageScriptHost() {
  // Called only for its effect of creating the host if it does not exist yet.
  ImageScriptFunctions();
  return *FImageScriptHost;
}

}  // namespace vindral
