// The script class TVinImage of the unit Vindral: 62 methods and 9
// properties, each method a thin handler over the native TVinImage bound to
// the script object.

#include "imaging/io/IOParamsVals.h"
#include "script/engine/vsHostErrors.h"
#include "script/image_api/IOParamsRecord.h"
#include "script/image_api/RenderText.h"
#include "script/image_api/VinImage.h"
#include "script/image_api/VindralUnit.h"

namespace vindral {

namespace {

using THandler = void (*)(TProgramInfo&, TVinImage&);

// Windows colour values and the unit's colour integers differ in the order
// of red and blue.
int32_t SwapRedBlue(int32_t C) {
  // The unsigned copy keeps the shifts free of sign extension when C is negative. The lowest byte
  // moves up by 16 bits, the third moves down, the middle one stays and the top byte is dropped:
  // 0x00FF8040 becomes 0x004080FF. A second call restores the lower 24 bits, so one function
  // serves both directions.
  const uint32_t V = uint32_t(C);
  return int32_t(((V & 0xFF) << 16) | (V & 0xFF00) | ((V >> 16) & 0xFF));
}

// Gathers the script's arguments by name into one options value and hands it to RenderText
// together with the image's own bitmap. Each name read here has to match one in the parameter list
// of the TextOut declaration below; the compiler can't check that.
void TextOut(TProgramInfo& I, TVinImage& V) {
  // 24- and 32-bit images are drawn into as they are; the renderer leaves
  // other depths unchanged rather than converting the script's image.
  TPxBitmap& B = V.Bitmap();
  // An image without pixels ends the call before any argument is read, and the script gets no
  // error.
  if (B.IsEmpty()) return;
  TRenderTextOptions O;
  O.Text = Str(I, "Text");
  O.Font = Str(I, "Font");
  O.Size = Int(I, "Size");
  // Both colours are swapped on the way to the renderer. Fill, Resize and Rotate pass their RGB
  // argument on unchanged, so the swap belongs to this method and not to the script's colour
  // integers in general.
  O.Color = SwapRedBlue(Int(I, "Color"));
  O.BkColor = SwapRedBlue(Int(I, "BkColor"));
  O.DrawMode = Int(I, "DrawMode");
  // Designated initialisers have to follow the order in which the fields are declared, so a new
  // style flag goes in at its field's position.
  O.Style = {.Bold = Bool(I, "Bold"),
             .Italic = Bool(I, "Italic"),
             .Underline = Bool(I, "Underline"),
             .StrikeOut = Bool(I, "StrikeOut")};
  O.HAlign = Int(I, "HAlign");
  O.VAlign = Int(I, "VAlign");
  O.Angle = Flt(I, "Angle");
  O.Width = Int(I, "Width");
  O.Shadow = Int(I, "Shadow");
  O.Alpha = Int(I, "Alpha");
  O.ShadowAlpha = Int(I, "ShadowAlpha");
  // B is a reference to the script image's bitmap, so the text is drawn straight into it and
  // nothing has to be copied back.
  RenderText(B, Int(I, "X"), Int(I, "Y"), O);
}

// The names of the pixel methods' parameters, made once: a per-pixel loop
// calls these handlers millions of times.
const std::string& NameX() {
  // The string is built on the first call and lives until the program ends, so the returned
  // reference stays valid. Passing a literal where a std::string is wanted would build a new one
  // for every pixel.
  static const std::string N = "X";
  return N;
}
const std::string& NameY() {
  static const std::string N = "Y";
  return N;
}
const std::string& NameRGB() {
  static const std::string N = "RGB";
  return N;
}
// GetPixel stores its return value under this name itself, where the other handlers call the
// Result helpers.
const std::string& NameResult() {
  static const std::string N = "Result";
  return N;
}

// Writes an integer back to a var parameter, as GetPixelRGB and GetSelection do. AName has to be
// spelled as in the method's declaration.
void SetInt(TProgramInfo& I, const char* AName, int32_t V) {
  I.SetValue(AName, Variant(V));
}

// The floating-point counterpart of SetInt; GetPixelHSL returns its three values through it.
void SetFlt(TProgramInfo& I, const char* AName, double V) {
  I.SetValue(AName, Variant(V));
}

}  // namespace

// Registers the constructor, the destructor, the methods and then the properties in AUnit. Windows
// is a function and not a pointer because the host may be set or changed after this declaration
// has run; the window methods ask for it at each call.
void DeclareVinImageClass(TvsUnit& AUnit, std::function<TVinWindowHost*()> Windows) {
  TvsClass& C = AUnit.AddClass("TVinImage");
  C.AddConstructor("Create", {}, [](TProgramInfo&, TExternalObject& E) {
    // A native image is made only when the script object holds none yet, so calling Create on an
    // existing object keeps its image. Owned ties the new image's lifetime to the script object.
    if (!E) E = TExternalObject::Owned(new TVinImage);
  });
  C.AddDestructor("Destroy", [](TProgramInfo&, TExternalObject& E) {
    // Reset is reached only if the script object really holds a TVinImage; otherwise Destroy does
    // nothing.
    if (E.As<TVinImage>()) E.Reset();
  });
  // Adapts a handler to the engine's method signature by fetching the native image from the script
  // object first. THandler is a plain function pointer, so only lambdas without captures fit;
  // GetFromWindow and PutToWindow capture Windows and therefore go to C.AddMethod directly.
  const auto M = [&C](const char* AName, const std::vector<TvsParam>& AParams, const char* AResult, THandler H) {
    // H is captured by value because the stored closure outlives this function, while C is
    // captured by reference only in M, which is not used after the function returns.
    C.AddMethod(AName, AParams, AResult, [H](TProgramInfo& I, TExternalObject& E) { H(I, E.Ref<TVinImage>()); });
  };
  // These parameters recur in several signatures and are copied into each list. Their names are
  // also the keys the handlers read, so renaming one here means changing every handler that uses
  // it.
  const TvsParam X{"X", "Integer"}, Y{"Y", "Integer"};
  const TvsParam X1{"X1", "Integer"}, Y1{"Y1", "Integer"}, X2{"X2", "Integer"}, Y2{"Y2", "Integer"};
  const TvsParam Image{"Image", "TVinImage"}, FileName{"FileName", "String"};

  M("ApplyFilter3",
    {{"Value1", "Integer"},
     {"Value2", "Integer"},
     {"Value3", "Integer"},
     {"Value4", "Integer"},
     {"Value5", "Integer"},
     {"Value6", "Integer"},
     {"Value7", "Integer"},
     {"Value8", "Integer"},
     {"Value9", "Integer"},
     {"Divisor", "Integer"}},
    "", [](TProgramInfo& I, TVinImage& V) {
      int32_t K[9];
      // The table's order sets the position in K: Value1 lands in K[0], Value5 in the middle at
      // K[4] and Value9 in K[8]. It has to keep exactly as many entries as the loop reads.
      static const char* const kNames[9] = {"Value1", "Value2", "Value3", "Value4", "Value5",
                                            "Value6", "Value7", "Value8", "Value9"};
      for (int N = 0; N < 9; ++N) K[N] = Int(I, kNames[N]);
      V.ApplyFilter3(K, Int(I, "Divisor"));
    });
  M("Blur", {{"Radius", "Float"}}, "", [](TProgramInfo& I, TVinImage& V) { V.Blur(Flt(I, "Radius")); });
  // The cast gives the Variant a 32-bit integer for the declared Integer, whatever integer type
  // the native getter returns. The other integer getters do the same.
  M("CalcNumColors", {}, "Integer",
    [](TProgramInfo& I, TVinImage& V) { Result(I, Variant(int32_t(V.CalcNumColors()))); });
  C.AddMethod("CloneImage", {Image, X1, Y1, X2, Y2}, "", [](TProgramInfo& I, TExternalObject& E) {
    // V is the image the method is called on; the Image argument is the second one. The four
    // coordinates are passed as the script gave them, neither sorted nor clipped here.
    TVinImage& V = E.Ref<TVinImage>();
    V.CloneImage(I.ExternalArg<TVinImage>("Image"), Int(I, "X1"), Int(I, "Y1"), Int(I, "X2"), Int(I, "Y2"));
  });
  M("Contrast", {{"Contrast", "Integer"}}, "", [](TProgramInfo& I, TVinImage& V) { V.Contrast(Int(I, "Contrast")); });
  M("ConvertToGray", {}, "", [](TProgramInfo&, TVinImage& V) { V.ConvertToGray(); });
  M("CopyToClipboard", {}, "", [](TProgramInfo&, TVinImage& V) { V.CopyToClipboard(); });
  M("Fill", {{"RGB", "Integer"}}, "", [](TProgramInfo& I, TVinImage& V) { V.Fill(Int(I, "RGB")); });
  M("Flip", {{"Dir", "Integer"}}, "", [](TProgramInfo& I, TVinImage& V) { V.Flip(Int(I, "Dir")); });
  M("GammaCorrect", {{"Gamma", "Float"}, {"R", "Boolean"}, {"G", "Boolean"}, {"B", "Boolean"}}, "",
    [](TProgramInfo& I, TVinImage& V) { V.GammaCorrect(Flt(I, "Gamma"), Bool(I, "R"), Bool(I, "G"), Bool(I, "B")); });
  // The value comes from the image's input/output parameters and not from its bitmap. GetFileType
  // and GetSamplesPerPixel read the same parameters, whereas GetPixelFormat asks the image itself.
  M("GetBitsPerSample", {}, "Integer",
    [](TProgramInfo& I, TVinImage& V) { Result(I, Variant(int32_t(V.IO().Params().BitsPerSample))); });
  M("GetDPIX", {}, "Integer", [](TProgramInfo& I, TVinImage& V) { Result(I, Variant(int32_t(V.DPIX()))); });
  M("GetDPIY", {}, "Integer", [](TProgramInfo& I, TVinImage& V) { Result(I, Variant(int32_t(V.DPIY()))); });
  M("GetFileType", {}, "Integer",
    [](TProgramInfo& I, TVinImage& V) { Result(I, Variant(int32_t(V.IO().Params().FileType))); });
  M("GetFileTypeStr", {}, "String",
    [](TProgramInfo& I, TVinImage& V) { ResultStr(I, V.IO().Params().GetFileTypeStr()); });
  // The closure keeps its own copy of Windows, since the parameter is gone once the declaration
  // returns. Calling it here gives the current host, which may be null and is passed on as it is.
  C.AddMethod("GetFromWindow", {{"Window", "Integer"}}, "", [Windows](TProgramInfo& I, TExternalObject& E) {
    E.Ref<TVinImage>().GetFromWindow(Windows(), Int(I, "Window"));
  });
  M("GetHeight", {}, "Integer", [](TProgramInfo& I, TVinImage& V) { Result(I, Variant(int32_t(V.Height()))); });
  M("GetIOParams", {TvsParam::Var("Params", "TIOParams")}, "Boolean", [](TProgramInfo& I, TVinImage& V) {
    // Any exception while the record is filled becomes a False result, so the script can test the
    // outcome without a try block. The catch restores nothing: members written before the
    // exception keep their new values.
    bool Ok = false;
    try {
      Ok = ParamsToRecord(I.GetVars("Params"), V.IO().Params());
    } catch (...) {
      Ok = false;
    }
    Result(I, Variant(Ok));
  });
  M("GetPixel", {X, Y}, "Integer", [](TProgramInfo& I, TVinImage& V) {
    // Uses the prebuilt names and GetValue in place of Int and Result, because scripts call this
    // once per pixel.
    I.SetValue(NameResult(), Variant(V.GetPixel(I.GetValue(NameX()).AsInteger(), I.GetValue(NameY()).AsInteger())));
  });
  M("GetPixelFormat", {}, "Integer",
    [](TProgramInfo& I, TVinImage& V) { Result(I, Variant(int32_t(V.PixelFormat()))); });
  M("GetPixelHSL", {X, Y, TvsParam::Var("H", "Float"), TvsParam::Var("S", "Float"), TvsParam::Var("L", "Float")}, "",
    [](TProgramInfo& I, TVinImage& V) {
      // The three locals start without a value and are copied out unconditionally, so
      // V.GetPixelHSL has to set all of them for every point, including one outside the image.
      // GetPixelRGB relies on the same rule.
      double H, S, L;
      V.GetPixelHSL(Int(I, "X"), Int(I, "Y"), H, S, L);
      SetFlt(I, "H", H);
      SetFlt(I, "S", S);
      SetFlt(I, "L", L);
    });
  M("GetPixelRGB", {X, Y, TvsParam::Var("R", "Integer"), TvsParam::Var("G", "Integer"), TvsParam::Var("B", "Integer")},
    "", [](TProgramInfo& I, TVinImage& V) {
      int32_t R, G, B;
      V.GetPixelRGB(Int(I, "X"), Int(I, "Y"), R, G, B);
      SetInt(I, "R", R);
      SetInt(I, "G", G);
      SetInt(I, "B", B);
    });
  M("GetSamplesPerPixel", {}, "Integer",
    [](TProgramInfo& I, TVinImage& V) { Result(I, Variant(int32_t(V.IO().Params().SamplesPerPixel))); });
  M("GetSelection",
    {TvsParam::Var("X1", "Integer"), TvsParam::Var("Y1", "Integer"), TvsParam::Var("X2", "Integer"),
     TvsParam::Var("Y2", "Integer")},
    "Boolean", [](TProgramInfo& I, TVinImage& V) {
      int32_t A, B, C2, D;
      const bool Ok = V.GetSelection(A, B, C2, D);
      // The corners are copied only after success. On False the script's four variables keep what
      // they held before the call, and the uninitialised locals are never read.
      if (Ok) {
        SetInt(I, "X1", A);
        SetInt(I, "Y1", B);
        SetInt(I, "X2", C2);
        SetInt(I, "Y2", D);
      }
      Result(I, Variant(Ok));
    });
  M("GetWidth", {}, "Integer", [](TProgramInfo& I, TVinImage& V) { Result(I, Variant(int32_t(V.Width()))); });
  M("HSL", {{"H", "Integer"}, {"S", "Integer"}, {"L", "Integer"}}, "",
    [](TProgramInfo& I, TVinImage& V) { V.HSL(Int(I, "H"), Int(I, "S"), Int(I, "L")); });
  M("HSV", {{"H", "Integer"}, {"S", "Integer"}, {"V", "Integer"}}, "",
    [](TProgramInfo& I, TVinImage& V) { V.HSV(Int(I, "H"), Int(I, "S"), Int(I, "V")); });
  M("IsSelected", {}, "Boolean", [](TProgramInfo& I, TVinImage& V) { Result(I, Variant(V.IsSelected())); });
  // A failure that V reports arrives as False. There is no try block here as in GetIOParams, so an
  // exception from V leaves the handler.
  M("LoadFromFile", {FileName}, "Boolean",
    [](TProgramInfo& I, TVinImage& V) { Result(I, Variant(V.LoadFromFile(Str(I, "FileName")))); });
  // The image the method is called on does the merging, with Image as the second source; Percent
  // is passed without a range check.
  C.AddMethod("Merge", {Image, {"Percent", "Integer"}}, "", [](TProgramInfo& I, TExternalObject& E) {
    E.Ref<TVinImage>().Merge(I.ExternalArg<TVinImage>("Image"), Int(I, "Percent"));
  });
  // A fixed case of Flip: MirrorH equals Flip(0) and MirrorV equals Flip(1), so a change to the
  // meaning of Dir changes these two as well.
  M("MirrorH", {}, "", [](TProgramInfo&, TVinImage& V) { V.Flip(0); });
  M("MirrorV", {}, "", [](TProgramInfo&, TVinImage& V) { V.Flip(1); });
  M("MultiplyPixel", {X, Y, {"Rmul", "Float"}, {"Gmul", "Float"}, {"Bmul", "Float"}}, "",
    [](TProgramInfo& I, TVinImage& V) {
      V.MultiplyPixel(Int(I, "X"), Int(I, "Y"), Flt(I, "Rmul"), Flt(I, "Gmul"), Flt(I, "Bmul"));
    });
  M("MultiplyPixelHSL", {X, Y, {"Hmul", "Float"}, {"Smul", "Float"}, {"Lmul", "Float"}}, "",
    [](TProgramInfo& I, TVinImage& V) {
      V.MultiplyPixelHSL(Int(I, "X"), Int(I, "Y"), Flt(I, "Hmul"), Flt(I, "Smul"), Flt(I, "Lmul"));
    });
  M("Negative", {}, "", [](TProgramInfo&, TVinImage& V) { V.Negative(); });
  M("PasteFromClipboard", {}, "", [](TProgramInfo&, TVinImage& V) { V.PasteFromClipboard(); });
  M("PasteFromClipboardAtPoint", {X, Y}, "",
    [](TProgramInfo& I, TVinImage& V) { V.PasteFromClipboardAtPoint(Int(I, "X"), Int(I, "Y")); });
  C.AddMethod("PutToWindow", {{"Window", "Integer"}}, "", [Windows](TProgramInfo& I, TExternalObject& E) {
    E.Ref<TVinImage>().PutToWindow(Windows(), Int(I, "Window"));
  });
  M("Resample", {{"Width", "Integer"}, {"Height", "Integer"}, {"Filter", "Integer"}}, "",
    [](TProgramInfo& I, TVinImage& V) { V.Resample(Int(I, "Width"), Int(I, "Height"), Int(I, "Filter")); });
  M("ResamplePercent", {{"Percent", "Float"}, {"Filter", "Integer"}}, "",
    [](TProgramInfo& I, TVinImage& V) { V.ResamplePercent(Flt(I, "Percent"), Int(I, "Filter")); });
  M("Resize", {{"Width", "Integer"}, {"Height", "Integer"}, {"RGB", "Integer"}}, "",
    [](TProgramInfo& I, TVinImage& V) { V.Resize(Int(I, "Width"), Int(I, "Height"), Int(I, "RGB")); });
  M("RGB", {{"R", "Integer"}, {"G", "Integer"}, {"B", "Integer"}}, "",
    [](TProgramInfo& I, TVinImage& V) { V.RGB(Int(I, "R"), Int(I, "G"), Int(I, "B")); });
  M("Rotate", {{"Angle", "Float"}, {"RGB", "Integer"}, {"AntiAlias", "Boolean"}}, "",
    [](TProgramInfo& I, TVinImage& V) { V.Rotate(Flt(I, "Angle"), Int(I, "RGB"), Bool(I, "AntiAlias")); });
  M("SaveToFile", {FileName}, "Boolean",
    [](TProgramInfo& I, TVinImage& V) { Result(I, Variant(V.SaveToFile(Str(I, "FileName")))); });
  M("SaveToFileDate", {FileName}, "Boolean",
    [](TProgramInfo& I, TVinImage& V) { Result(I, Variant(V.SaveToFileDate(Str(I, "FileName")))); });
  M("Select", {X1, Y1, X2, Y2, {"Add", "Boolean"}}, "", [](TProgramInfo& I, TVinImage& V) {
    V.Select(Int(I, "X1"), Int(I, "Y1"), Int(I, "X2"), Int(I, "Y2"), Bool(I, "Add"));
  });
  // Only the parameter field is assigned, with no check and no call that touches pixels. After a
  // script sets 8, GetBitsPerSample returns 8 although this handler has converted nothing.
  // SetFileType and SetSamplesPerPixel work the same way.
  M("SetBitsPerSample", {{"Bits", "Integer"}}, "",
    [](TProgramInfo& I, TVinImage& V) { V.IO().Params().BitsPerSample = Int(I, "Bits"); });
  M("SetDefaultParams", {}, "", [](TProgramInfo&, TVinImage& V) { V.SetDefaultParams(); });
  M("SetDPIX", {{"DPI", "Integer"}}, "", [](TProgramInfo& I, TVinImage& V) { V.SetDPIX(Int(I, "DPI")); });
  M("SetDPIY", {{"DPI", "Integer"}}, "", [](TProgramInfo& I, TVinImage& V) { V.SetDPIY(Int(I, "DPI")); });
  M("SetFileType", {{"FileType", "Integer"}}, "",
    [](TProgramInfo& I, TVinImage& V) { V.IO().Params().FileType = Int(I, "FileType"); });
  M("SetHeight", {{"Height", "Integer"}}, "", [](TProgramInfo& I, TVinImage& V) { V.SetHeight(Int(I, "Height")); });
  M("SetIOParams", {{"Params", "TIOParams"}}, "Boolean", [](TProgramInfo& I, TVinImage& V) {
    // RecordToParams gets the image's live parameters, not a copy. As in GetIOParams an exception
    // turns into False, and values stored before it are not rolled back.
    bool Ok = false;
    try {
      Ok = RecordToParams(I.GetVars("Params"), V.IO().Params());
    } catch (...) {
      Ok = false;
    }
    Result(I, Variant(Ok));
  });
  M("SetPixel", {X, Y, {"RGB", "Integer"}}, "", [](TProgramInfo& I, TVinImage& V) {
    // The same per-pixel shortcut as in GetPixel: three lookups with prebuilt names and one native
    // call.
    V.SetPixel(I.GetValue(NameX()).AsInteger(), I.GetValue(NameY()).AsInteger(), I.GetValue(NameRGB()).AsInteger());
  });
  // Goes through the image's own method, unlike SetBitsPerSample, which assigns a parameter field
  // directly.
  M("SetPixelFormat", {{"PixelFormat", "Integer"}}, "",
    [](TProgramInfo& I, TVinImage& V) { V.SetPixelFormat(Int(I, "PixelFormat")); });
  M("SetPixelHSL", {X, Y, {"H", "Float"}, {"S", "Float"}, {"L", "Float"}}, "", [](TProgramInfo& I, TVinImage& V) {
    V.SetPixelHSL(Int(I, "X"), Int(I, "Y"), Flt(I, "H"), Flt(I, "S"), Flt(I, "L"));
  });
  M("SetPixelRGB", {X, Y, {"R", "Integer"}, {"G", "Integer"}, {"B", "Integer"}}, "", [](TProgramInfo& I, TVinImage& V) {
    V.SetPixelRGB(Int(I, "X"), Int(I, "Y"), Int(I, "R"), Int(I, "G"), Int(I, "B"));
  });
  M("SetSamplesPerPixel", {{"Samples", "Integer"}}, "",
    [](TProgramInfo& I, TVinImage& V) { V.IO().Params().SamplesPerPixel = Int(I, "Samples"); });
  M("SetWidth", {{"Width", "Integer"}}, "", [](TProgramInfo& I, TVinImage& V) { V.SetWidth(Int(I, "Width")); });
  // Scripts pass these by position, so inserting or reordering an entry changes the meaning of
  // existing calls. The handler reads by name and would not notice.
  M("TextOut",
    {X,
     Y,
     {"Text", "String"},
     {"Font", "String"},
     {"Size", "Integer"},
     {"Color", "Integer"},
     {"BkColor", "Integer"},
     {"DrawMode", "Integer"},
     {"Bold", "Boolean"},
     {"Italic", "Boolean"},
     {"Underline", "Boolean"},
     {"StrikeOut", "Boolean"},
     {"HAlign", "Integer"},
     {"VAlign", "Integer"},
     {"Angle", "Float"},
     {"Width", "Integer"},
     {"Shadow", "Integer"},
     {"Alpha", "Integer"},
     {"ShadowAlpha", "Integer"}},
    "", TextOut);

  // A property names its accessor methods as text, so the names have to match methods declared
  // above; a misspelt one still compiles as C++. Reading or assigning a property thus runs the
  // same handler as calling the method.
  C.AddProperty("BitsPerSample", "Integer", "GetBitsPerSample", "SetBitsPerSample");
  C.AddProperty("DPIX", "Integer", "GetDPIX", "SetDPIX");
  C.AddProperty("DPIY", "Integer", "GetDPIY", "SetDPIY");
  C.AddProperty("FileType", "Integer", "GetFileType", "SetFileType");
  // The class declares no SetFileTypeStr method; scripts choose the type through the integer
  // FileType.
  C.AddProperty("FileTypeStr", "String", "GetFileTypeStr", "");
  C.AddProperty("Height", "Integer", "GetHeight", "SetHeight");
  C.AddProperty("PixelFormat", "Integer", "GetPixelFormat", "SetPixelFormat");
  C.AddProperty("SamplesPerPixel", "Integer", "GetSamplesPerPixel", "SetSamplesPerPixel");
  C.AddProperty("Width", "Integer", "GetWidth", "SetWidth");
}

}  // namespace vindral
