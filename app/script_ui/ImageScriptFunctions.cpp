/*
 * Builds the table that maps script function names to handlers. MakeImageScriptFunctions creates
 * one shared state and passes it to the four Add functions, each adding its group of handlers. A
 * handler reads its arguments by name, calls the host or a helper and writes back a result or
 * output parameters. Scripts know windows by number, and the id functions here translate between
 * numbers and widgets.
 */
#include "app/script_ui/ImageScriptFunctions.h"

#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "app/script_ui/ImageScriptParts.h"
#include "app/script_ui/ImageScriptRules.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxHelpers.h"
#include "script/engine/vsAnsiText.h"
#include "script/engine/vsClassesData.h"

namespace vindral {

TImageScriptState::TImageScriptState(TImageScriptHost& AHost) : Host(AHost), IO(std::make_unique<TRasterIO>()) {}

// Defined here, where RasterIO.h makes TRasterIO a complete type, as deleting it requires.
TImageScriptState::~TImageScriptState() = default;

namespace {

constexpr const char* kWindowIdProperty = "VindralScriptWindowId";

}  // namespace

// The number is kept as a property on the widget, so asking again gives the same one. The counter
// only goes up: a later window does not take over the number of a closed one. 0 stands for no
// window.
int WindowId(QWidget* Child) {
  static int NextId = 1;
  if (!Child) return 0;
  const QVariant V = Child->property(kWindowIdProperty);
  if (V.isValid()) return V.toInt();
  const int Id = NextId++;
  Child->setProperty(kWindowIdProperty, Id);
  return Id;
}

QWidget* ChildOfId(TImageScriptState& S, int Id) {
  if (Id == 0) return nullptr;
  // Searches the windows the host lists now, so the number of a window no longer listed gives
  // null. The search also numbers windows that had no id yet.
  for (QWidget* W : S.Host.ChildWindows())
    if (WindowId(W) == Id) return W;
  return nullptr;
}

QWidget* DocumentOfId(TImageScriptState& S, int Id) {
  QWidget* W = ChildOfId(S, Id);
  // A child window without a document view, such as the picture browser, has an id too but gives
  // null here.
  return W && S.Host.DocumentView(W) ? W : nullptr;
}

void ResultStringList(TProgramInfo& I, const std::vector<std::string>& Lines) {
  auto* List = new TStringListData;
  for (const std::string& Line : Lines) List->Items.push_back({Utf8ToAnsi(Line), 0});
  // The filled list goes into the script's own constructor as its external object, so the script
  // receives an ordinary TStringList.
  IInfoPtr Create = I.GetVars("TStringList")->GetConstructor("Create", TExternalObject::Owned(List));
  I.SetResult(Create->Call()->Value());
}

void AddProgramFunctions(TVindralFunctionTable& T, const TImageScriptStatePtr& S) {
  T["ParamCount"] = [S](TProgramInfo& I) {
    // Entry 0 is the program and does not count: three entries give 2. The cast comes before the
    // subtraction, so an empty list gives -1 and not a huge unsigned number.
    Result(I, Variant(static_cast<int32_t>(S->Host.ScriptParams().size()) - 1));
  };
  T["ParamStr"] = [S](TProgramInfo& I) {
    const std::vector<std::string>& P = S->Host.ScriptParams();
    const int32_t N = Int(I, "Num");
    ResultStr(I, N >= 0 && size_t(N) < P.size() ? P[size_t(N)] : std::string());
  };
  T["Vin_DecodeRGB"] = [](TProgramInfo& I) {
    int32_t R, G, B;
    DecodeRGB(Int(I, "RGB"), R, G, B);
    I.SetValue("R", Variant(R));
    I.SetValue("G", Variant(G));
    I.SetValue("B", Variant(B));
  };
  T["Vin_EncodeRGB"] = [](TProgramInfo& I) { Result(I, Variant(EncodeRGB(Int(I, "R"), Int(I, "G"), Int(I, "B")))); };
  const auto ToHSL = [](TProgramInfo& I, int32_t R, int32_t G, int32_t B) {
    double H = 0, Sat = 0, L = 0;
    // TRGB is filled in the order blue, green, red. The mask keeps the low byte and does not
    // clamp: 300 becomes 44 and -1 becomes 255.
    ConvertRGBToHSL(TRGB{uint8_t(B & 255), uint8_t(G & 255), uint8_t(R & 255)}, H, Sat, L);
    I.SetValue("H", Variant(H));
    I.SetValue("S", Variant(Sat));
    I.SetValue("L", Variant(L));
  };
  T["Vin_RGB2HSL"] = [ToHSL](TProgramInfo& I) { ToHSL(I, Int(I, "R"), Int(I, "G"), Int(I, "B")); };
  T["Vin_RGBVal2HSL"] = [ToHSL](TProgramInfo& I) {
    int32_t R, G, B;
    DecodeRGB(Int(I, "RGB"), R, G, B);
    ToHSL(I, R, G, B);
  };
  T["Vin_HSL2RGB"] = [](TProgramInfo& I) {
    TRGB C;
    ConvertHSLToRGB(C, Flt(I, "H"), Flt(I, "S"), Flt(I, "L"));
    I.SetValue("R", Variant(int32_t(C.r)));
    I.SetValue("G", Variant(int32_t(C.g)));
    I.SetValue("B", Variant(int32_t(C.b)));
  };
  T["Vin_HSL2RGBVal"] = [](TProgramInfo& I) {
    TRGB C;
    ConvertHSLToRGB(C, Flt(I, "H"), Flt(I, "S"), Flt(I, "L"));
    Result(I, Variant(EncodeRGB(C.r, C.g, C.b)));
  };
  T["Vin_MultiplyPixel"] = [](TProgramInfo& I) {
    // R, G and B are both input and output; all three products are computed before any is written
    // back.
    const int32_t R = MultiplyChannel(Int(I, "R"), Flt(I, "Rmul"));
    const int32_t G = MultiplyChannel(Int(I, "G"), Flt(I, "Gmul"));
    const int32_t B = MultiplyChannel(Int(I, "B"), Flt(I, "Bmul"));
    I.SetValue("R", Variant(R));
    I.SetValue("G", Variant(G));
    I.SetValue("B", Variant(B));
  };
  // Values outside the range are clamped: 150 shows as 100 and -5 as 0.
  T["Vin_ProgressBar"] = [S](TProgramInfo& I) { S->Host.SetProgress(std::clamp(Int(I, "Position"), 0, 100)); };
  T["Vin_StatusInfo"] = [S](TProgramInfo& I) { S->Host.SetStatusInfo(Str(I, "Info")); };
  T["Vin_Quit"] = [S](TProgramInfo&) { S->Host.RequestQuit(); };
}

TVindralFunctionTable MakeImageScriptFunctions(TImageScriptHost& Host) {
  // The handlers share ownership of this state, so it lives until the last of them is gone.
  auto S = std::make_shared<TImageScriptState>(Host);
  TVindralFunctionTable T;
  AddProgramFunctions(T, S);
  AddFileFunctions(T, S);
  AddWindowFunctions(T, S);
  AddBrowserFunctions(T, S);
  return T;
}

}  // namespace vindral
