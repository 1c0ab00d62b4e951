// The format lists, the file information, the image dialogs and the
// lossless JPEG transformation of the unit "Vindral".

#include <filesystem>

#include "app/script_ui/ImageFileDialog.h"
#include "app/script_ui/ImageScriptJpeg.h"
#include "app/script_ui/ImageScriptParts.h"
#include "imaging/io/RasterIO.h"

namespace vindral {

namespace {

// The sign is tested before the cast, since -1 as size_t would be a huge number. With three
// entries, 0 to 2 give text, while -1 and 3 give an empty string.
std::string Entry(const std::vector<std::string>& List, int32_t Index) {
  return Index >= 0 && size_t(Index) < List.size() ? List[size_t(Index)] : std::string();
}

// Reads the arguments that the three dialog functions have in common. Save and Multi keep their
// default of false, so a caller that needs one sets it afterwards.
TImageFileDialogOptions DialogOptions(TProgramInfo& I, TImageScriptState& S) {
  TImageFileDialogOptions O;
  O.FileName = Str(I, "FileName");
  O.InitialDir = Str(I, "InitialDir");
  O.Title = Str(I, "Title");
  // The save dialog offers the open filter as well.
  O.Filter = S.Host.OpenFilter();
  return O;
}

}  // namespace

// The handlers that need the state capture the shared pointer by value, which keeps the state
// alive as long as they exist.
void AddFileFunctions(TVindralFunctionTable& T, const TImageScriptStatePtr& S) {
  T["Vin_GetAvailableOpenFormats"] = [S](TProgramInfo& I) { ResultStringList(I, S->Host.OpenFormats()); };
  T["Vin_GetAvailableSaveFormats"] = [S](TProgramInfo& I) { ResultStringList(I, S->Host.SaveFormats()); };
  T["Vin_GetOpenExtension"] = [S](TProgramInfo& I) { ResultStr(I, Entry(S->Host.OpenExtensions(), Int(I, "Index"))); };
  T["Vin_GetSaveExtension"] = [S](TProgramInfo& I) { ResultStr(I, Entry(S->Host.SaveExtensions(), Int(I, "Index"))); };
  T["Vin_GetFileInfo"] = [S](TProgramInfo& I) {
    // False is set first, so every early return and a caught exception report failure without
    // further code.
    Result(I, Variant(false));
    const std::string Name = Str(I, "FileName");
    std::error_code Error;
    // The overload with an error code does not throw; a missing path or a folder ends here with
    // False.
    if (!std::filesystem::is_regular_file(Name, Error)) return;
    try {
      S->IO->ParamsFromFile(Name);
      // A file no reader takes says nothing about its size.
      if (S->IO->Aborting()) return;
      TIOParamsVals& P = S->IO->Params();
      // The output parameters are written only after the file was read, so a file that fails
      // earlier leaves the script's variables alone.
      I.SetValue("Width", Variant(P.Width));
      I.SetValue("Height", Variant(P.Height));
      I.SetValue("DPIX", Variant(P.DpiX));
      I.SetValue("DPIY", Variant(P.DpiY));
      Result(I, Variant(true));
    } catch (const std::exception&) {
    }
  };
  T["Vin_OpenDialog"] = [S](TProgramInfo& I) {
    // Cancel and a caught exception both leave this empty string, so the script cannot tell them
    // apart.
    ResultStr(I, "");
    try {
      TImageFileDialog Dialog(S->Host.Window(), DialogOptions(I, *S));
      const std::vector<std::string> Files = Dialog.Run();
      if (!Files.empty()) ResultStr(I, Files.front());
    } catch (const std::exception&) {
    }
  };
  T["Vin_OpenDialogMulti"] = [S](TProgramInfo& I) {
    // The script gets nil unless at least one file was chosen, so it must test the result before
    // using the list.
    ResultNil(I);
    std::vector<std::string> Files;
    try {
      TImageFileDialogOptions O = DialogOptions(I, *S);
      O.Multi = true;
      TImageFileDialog Dialog(S->Host.Window(), O);
      Files = Dialog.Run();
    } catch (const std::exception&) {
      return;
    }
    // This is outside the try block: an exception while building the list goes on to the caller
    // instead of becoming nil.
    if (!Files.empty()) ResultStringList(I, Files);
  };
  T["Vin_SaveDialog"] = [S](TProgramInfo& I) {
    ResultStr(I, "");
    try {
      TImageFileDialogOptions O = DialogOptions(I, *S);
      // The path returned may name a file that does not exist yet.
      O.Save = true;
      TImageFileDialog Dialog(S->Host.Window(), O);
      const std::vector<std::string> Files = Dialog.Run();
      if (!Files.empty()) ResultStr(I, Files.front());
    } catch (const std::exception&) {
    }
  };
  T["Vin_JpegLosslessTransform"] = [](TProgramInfo& I) {
    TJpegLosslessJob Job;
    Job.Source = Str(I, "Source");
    Job.Target = Str(I, "Target");
    Job.Transform = Int(I, "Transform");
    Job.GrayScale = Bool(I, "GrayScale");
    Job.Cut = Bool(I, "Cut");
    // The rectangle is read even when Cut is false, so the script must always pass one.
    IInfoPtr Rect = I.GetVars("Rect");
    Job.Left = Rect->Member("Left")->Value().AsInteger();
    Job.Top = Rect->Member("Top")->Value().AsInteger();
    Job.Right = Rect->Member("Right")->Value().AsInteger();
    Job.Bottom = Rect->Member("Bottom")->Value().AsInteger();
    Job.RetainDate = Bool(I, "RetainDate");
    Result(I, Variant(JpegLosslessTransformFiles(Job)));
  };
}

}  // namespace vindral
