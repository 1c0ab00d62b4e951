// The document-window and picture-browser functions of the unit "Vindral".
// A window identifier that names no open document window (0, a closed
// window, the browser) makes a function do nothing and return its default.

#include <QApplication>
#include <QWidget>

#include "app/script_ui/ImageScriptParts.h"
#include "app/script_ui/ImageScriptRules.h"
#include "app/view/VUvidaZaDaze.h"
#include "foundation/files/Paths.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxMask.h"
#include "script/image_api/IOParamsRecord.h"

namespace vindral {

namespace {

// Runs parallel to Children, one flag per position, because the iteration rules know positions and
// no widgets. Both must come from the same ChildWindows call, or the flags would describe other
// windows.
std::vector<bool> BrowserFlags(TImageScriptState& S, const std::vector<QWidget*>& Children) {
  QWidget* Browser = S.Host.Browser();
  std::vector<bool> Flags;
  Flags.reserve(Children.size());
  for (QWidget* W : Children) Flags.push_back(W == Browser);
  return Flags;
}

// Turns a position of the iteration rules into a script identifier. Their -1 fails the range check
// and becomes 0, which no open window has, so a script can end its loop on 0.
int ChildIdAt(const std::vector<QWidget*>& Children, int Index) {
  return Index >= 0 && size_t(Index) < Children.size() ? WindowId(Children[size_t(Index)]) : 0;
}

// Handlers of waiting events run inside this call and may close windows. The functions below
// therefore call it last and use no widget pointer after it.
void ProcessMessages() {
  QApplication::processEvents();
}

// Saves with Mode; False without a file of its own or when writing failed.
bool SaveWithMode(TImageScriptState& S, QWidget* D, int Mode) {
  // The null test lets callers pass the result of DocumentOfId straight on: an unknown identifier
  // simply gives False.
  if (!D || !S.Host.DocumentHasFile(D)) return false;
  try {
    S.Host.SaveDocument(D, Mode);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// Each function captures S by value, so the shared state lives at least as long as the table
// entries that use it. Identifiers are looked up again on every call and no widget pointer is kept
// between calls, since the user may close a window while the script runs.
void AddWindowFunctions(TVindralFunctionTable& T, const TImageScriptStatePtr& S) {
  T["Vin_WindowCount"] = [S](TProgramInfo& I) {
    int32_t Count = 0;
    // Children without a document view are left out of the count.
    for (QWidget* W : S->Host.ChildWindows()) Count += S->Host.DocumentView(W) ? 1 : 0;
    Result(I, Variant(Count));
  };
  T["Vin_WindowActive"] = [S](TProgramInfo& I) {
    QWidget* W = S->Host.ActiveChild();
    Result(I, Variant(int32_t(W && S->Host.DocumentView(W) ? WindowId(W) : 0)));
  };
  T["Vin_WindowFirst"] = [S](TProgramInfo& I) {
    const std::vector<QWidget*> Children = S->Host.ChildWindows();
    // BrowserFlags and ChildIdAt get the same Children, so the position found and the identifier
    // returned belong together. The cursor lives in S and is shared by all loops: starting a
    // second loop with Vin_WindowFirst also restarts the first one.
    Result(I, Variant(int32_t(ChildIdAt(Children, WindowIterationFirst(S->WindowCursor, BrowserFlags(*S, Children))))));
  };
  T["Vin_WindowNext"] = [S](TProgramInfo& I) {
    // The child list is read anew, while the cursor kept from the last call is a bare position in
    // it and is not tied to a window.
    const std::vector<QWidget*> Children = S->Host.ChildWindows();
    Result(I, Variant(int32_t(ChildIdAt(Children, WindowIterationNext(S->WindowCursor, BrowserFlags(*S, Children))))));
  };
  T["Vin_WindowCreate"] = [S](TProgramInfo& I) {
    // The result is set before the attempt, so an exception from reading the arguments or creating
    // the window leaves 0 and does not reach the script.
    Result(I, Variant(int32_t(0)));
    try {
      Result(
          I,
          Variant(int32_t(WindowId(S->Host.NewImageWindow(Int(I, "Width"), Int(I, "Height"), Int(I, "PixelFormat"))))));
    } catch (const std::exception&) {
    }
  };
  T["Vin_WindowLoad"] = [S](TProgramInfo& I) {
    Result(I, Variant(int32_t(0)));
    try {
      Result(I, Variant(int32_t(WindowId(S->Host.OpenImageFile(Str(I, "FileName"))))));
    } catch (const std::exception&) {
    }
  };
  T["Vin_WindowFile"] = [S](TProgramInfo& I) {
    QWidget* D = DocumentOfId(*S, Int(I, "Window"));
    ResultStr(I, D ? S->Host.DocumentCaption(D) : std::string());
  };
  T["Vin_WindowGetWidth"] = [S](TProgramInfo& I) {
    QWidget* D = DocumentOfId(*S, Int(I, "Window"));
    Result(I, Variant(int32_t(D ? D->frameGeometry().width() : 0)));
  };
  T["Vin_WindowGetHeight"] = [S](TProgramInfo& I) {
    QWidget* D = DocumentOfId(*S, Int(I, "Window"));
    Result(I, Variant(int32_t(D ? D->frameGeometry().height() : 0)));
  };
  T["Vin_WindowSetWidth"] = [S](TProgramInfo& I) {
    // A negative width becomes 0, and the present height is passed along because resize takes
    // both.
    if (QWidget* D = DocumentOfId(*S, Int(I, "Window"))) D->resize(std::max(Int(I, "Width"), 0), D->height());
  };
  T["Vin_WindowSetHeight"] = [S](TProgramInfo& I) {
    if (QWidget* D = DocumentOfId(*S, Int(I, "Window"))) D->resize(D->width(), std::max(Int(I, "Height"), 0));
  };
  T["Vin_WindowRefresh"] = [S](TProgramInfo& I) {
    if (QWidget* D = DocumentOfId(*S, Int(I, "Window"))) {
      VUvidaZaDaze* View = S->Host.DocumentView(D);
      View->Update();
      // repaint draws at once, where update would only queue the drawing; a script sees the new
      // picture even if it keeps the event loop waiting afterwards.
      View->viewport()->repaint();
      ProcessMessages();
    }
  };
  T["Vin_WindowClose"] = [S](TProgramInfo& I) {
    if (QWidget* D = DocumentOfId(*S, Int(I, "Window"))) D->close();
    // Events are processed even when the identifier named no window.
    ProcessMessages();
  };
  T["Vin_WindowSave"] = [S](TProgramInfo& I) {
    Result(I, Variant(SaveWithMode(*S, DocumentOfId(*S, Int(I, "Window")), 0)));
  };
  T["Vin_WindowSaveDate"] = [S](TProgramInfo& I) {
    Result(I, Variant(SaveWithMode(*S, DocumentOfId(*S, Int(I, "Window")), 1)));
  };
  T["Vin_WindowSaveAs"] = [S](TProgramInfo& I) {
    Result(I, Variant(false));
    QWidget* D = DocumentOfId(*S, Int(I, "Window"));
    if (!D) return;
    // SaveDocument takes no file name, so the new name has to be set as the caption before saving.
    // The old one is read first to have something to go back to when saving throws.
    const std::string Old = S->Host.DocumentCaption(D);
    try {
      S->Host.SetDocumentCaption(D, Str(I, "FileName"));
      S->Host.SaveDocument(D, 0);
      Result(I, Variant(true));
    } catch (const std::exception&) {
      // The document still belongs to the file it came from.
      S->Host.SetDocumentCaption(D, Old);
    }
  };
  T["Vin_GetIOParams"] = [S](TProgramInfo& I) {
    // False stands for an unknown window; otherwise the result of the conversion replaces it.
    Result(I, Variant(false));
    if (QWidget* D = DocumentOfId(*S, Int(I, "Window")))
      Result(I, Variant(ParamsToRecord(I.GetVars("Params"), S->Host.DocumentIO(D).Params())));
  };
  T["Vin_SetIOParams"] = [S](TProgramInfo& I) {
    Result(I, Variant(false));
    if (QWidget* D = DocumentOfId(*S, Int(I, "Window")))
      Result(I, Variant(RecordToParams(I.GetVars("Params"), S->Host.DocumentIO(D).Params())));
  };
  T["Vin_WindowIsSelected"] = [S](TProgramInfo& I) {
    QWidget* D = DocumentOfId(*S, Int(I, "Window"));
    // The view is asked only after D is known to be non-null.
    Result(I, Variant(D && S->Host.DocumentView(D)->HasSelection()));
  };
  T["Vin_WindowGetSelection"] = [S](TProgramInfo& I) {
    Result(I, Variant(false));
    QWidget* D = DocumentOfId(*S, Int(I, "Window"));
    if (!D) return;
    VUvidaZaDaze* View = S->Host.DocumentView(D);
    // Without a selection the function leaves before X1 to Y2 are written, so the script's
    // variables keep their values and it must test the result first.
    if (!View->HasSelection()) return;
    const TPxMask* Mask = View->SelectionMask();
    I.SetValue("X1", Variant(Mask->X1));
    I.SetValue("Y1", Variant(Mask->Y1));
    I.SetValue("X2", Variant(Mask->X2));
    I.SetValue("Y2", Variant(Mask->Y2));
    Result(I, Variant(true));
  };
  T["Vin_WindowSelect"] = [S](TProgramInfo& I) {
    QWidget* D = DocumentOfId(*S, Int(I, "Window"));
    if (!D) return;
    // The coordinates go to the view as given, with no ordering or limiting here. Without Add the
    // new selection replaces the present one.
    S->Host.DocumentView(D)->Select(Int(I, "X1"), Int(I, "Y1"), Int(I, "X2"), Int(I, "Y2"),
                                    Bool(I, "Add") ? psoAdd : psoReplace);
  };
}

void AddBrowserFunctions(TVindralFunctionTable& T, const TImageScriptStatePtr& S) {
  T["Vin_WindowBrowser"] = [S](TProgramInfo& I) { Result(I, Variant(int32_t(WindowId(S->Host.Browser())))); };
  T["Vin_WindowIsBrowser"] = [S](TProgramInfo& I) {
    QWidget* B = S->Host.Browser();
    // The null test comes first, so without a browser no identifier matches, not even 0.
    Result(I, Variant(B != nullptr && Int(I, "Window") == WindowId(B)));
  };
  // The three arrays are parallel: index 1 is the checked and index 2 the selected variant, and
  // the same index goes to the host as Kind. A new kind needs an entry in each array and a higher
  // loop limit.
  const char* const Counts[3] = {"Vin_WindowBrowserCount", "Vin_WindowBrowserCountChecked",
                                 "Vin_WindowBrowserCountSelected"};
  const char* const Firsts[3] = {"Vin_WindowBrowserFirst", "Vin_WindowBrowserFirstChecked",
                                 "Vin_WindowBrowserFirstSelected"};
  const char* const Nexts[3] = {"Vin_WindowBrowserNext", "Vin_WindowBrowserNextChecked",
                                "Vin_WindowBrowserNextSelected"};
  for (int Kind = 0; Kind < 3; ++Kind) {
    T[Counts[Kind]] = [S, Kind](TProgramInfo& I) {
      Result(I, Variant(int32_t(S->Host.Browser() ? S->Host.BrowserCount(Kind) : 0)));
    };
    // First and Next differ in one host call only, so both share this body. Kind is captured by
    // value because the functions run long after the loop has ended.
    const auto Walk = [S, Kind](TProgramInfo& I, bool First) {
      // The empty string is the answer without a browser and also the end of the walk.
      ResultStr(I, "");
      if (!S->Host.Browser()) return;
      const std::optional<std::string> Name =
          First ? S->Host.BrowserFirstPicture(Kind) : S->Host.BrowserNextPicture(Kind);
      // The host gives a name within the browser's folder; the script gets the joined path.
      if (Name) ResultStr(I, ConcatPath(S->Host.BrowserFolder(), *Name));
    };
    T[Firsts[Kind]] = [Walk](TProgramInfo& I) { Walk(I, true); };
    T[Nexts[Kind]] = [Walk](TProgramInfo& I) { Walk(I, false); };
  }
  T["Vin_WindowBrowserRefresh"] = [S](TProgramInfo&) {
    if (S->Host.Browser()) S->Host.BrowserRefresh();
  };
}

}  // namespace vindral
