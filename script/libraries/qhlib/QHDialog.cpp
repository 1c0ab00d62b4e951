// Unit QHDialog: message boxes and the small value and selection dialogs,
// shown through the dialog port (the console answers them as cancelled).

#include <algorithm>

#include "foundation/ports/DialogPort.h"
#include "foundation/text/IntegerList.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral::qhlib {

namespace {

// MessageBeep hands this True to the script whatever Type it asked for.
bool Beeped() {
  // The system's sounds are the desktop's; a program has only the bell.
  return true;
}

}  // namespace

// The three value dialogs share one course: fill the options, put the script's current value into
// V, show the dialog, and write the value back only when it was confirmed. Kind has to match the
// member of V that is filled before and read after the call.
void DeclareDialog(TvsUnit& U) {
  AddFunctions(
      U,
      {
          {"GetFloatValueDialog",
           {{"Title", "String"},
            {"Limits", "Boolean"},
            {"MinValue", "Float"},
            {"MaxValue", "Float"},
            {"Precision", "Integer"},
            {"Decimals", "Integer"},
            TvsParam::Var("Value", "Float")},
           "Boolean",
           [](TProgramInfo& I) {
             TValueDialogOptions O;
             O.Kind = TValueKind::Float;
             O.Title = Str(I, "Title");
             // The bounds are handed over even when Limits is False, and nothing is clamped here;
             // applying them is left to the dialog.
             O.Limits = Bool(I, "Limits");
             O.MinValue = Flt(I, "MinValue");
             O.MaxValue = Flt(I, "MaxValue");
             O.Precision = Int(I, "Precision");
             O.Decimals = Int(I, "Decimals");
             TDialogValue V;
             V.Float = Flt(I, "Value");
             const bool AOk = DialogPort().ValueDialog(O, V);
             // After a cancel the script's variable keeps its old value, and the result False
             // tells the two cases apart.
             if (AOk) I.SetValue("Value", Variant(V.Float));
             Result(I, Variant(AOk));
           }},
          {"GetIntValueDialog",
           {{"Title", "String"},
            {"Limits", "Boolean"},
            {"MinValue", "Integer"},
            {"MaxValue", "Integer"},
            TvsParam::Var("Value", "Integer")},
           "Boolean",
           [](TProgramInfo& I) {
             TValueDialogOptions O;
             O.Kind = TValueKind::Integer;
             O.Title = Str(I, "Title");
             O.Limits = Bool(I, "Limits");
             O.MinValue = Int(I, "MinValue");
             O.MaxValue = Int(I, "MaxValue");
             TDialogValue V;
             // The integer dialog uses V.Integer where the float dialog uses V.Float.
             V.Integer = Int(I, "Value");
             const bool AOk = DialogPort().ValueDialog(O, V);
             if (AOk) I.SetValue("Value", Variant(V.Integer));
             Result(I, Variant(AOk));
           }},
          {"GetStringValueDialog",
           {{"Title", "String"}, {"Width", "Integer"}, {"MaxLength", "Integer"}, TvsParam::Var("Value", "String")},
           "Boolean",
           [](TProgramInfo& I) {
             TValueDialogOptions O;
             O.Kind = TValueKind::Text;
             O.Title = Str(I, "Title");
             // A width below 1 is raised to 1 and a negative maximum length to 0, so Width 0 gives
             // 1 and MaxLength -5 gives 0.
             O.EditWidth = std::max(Int(I, "Width"), 1);
             O.MaxLength = std::max(Int(I, "MaxLength"), 0);
             TDialogValue V;
             V.Text = Str(I, "Value");
             const bool AOk = DialogPort().ValueDialog(O, V);
             if (AOk) I.SetValue("Value", Variant(V.Text));
             Result(I, Variant(AOk));
           }},
          {"MessageBeep", {{"Type", "Integer"}}, "Boolean", [](TProgramInfo& I) { Result(I, Variant(Beeped())); }},
          {"MessageBox",
           {{"Window", "Integer"}, {"Text", "String"}, {"Caption", "String"}, {"Type", "Integer"}},
           "Integer",
           [](TProgramInfo& I) {
             Result(I, Variant(int32_t(DialogPort().MessageBox(Str(I, "Text"), Str(I, "Caption"), Int(I, "Type")))));
           }},
          {"SelectStringDialog",
           {{"Title", "String"}, {"Strings", "TStringList"}, {"Selected", "Integer"}},
           "Integer",
           [](TProgramInfo& I) {
             const TStringListData* L = StringListArg(I, "Strings");
             // A nil or empty list gives -1 without showing a dialog. This also guarantees below
             // that index 0 exists.
             if (!L || L->Items.empty()) return Result(I, Variant(int32_t(-1)));
             const int32_t ASelected = Int(I, "Selected");
             // A preselection outside the list falls back to the first entry: with three strings,
             // 5 or -1 becomes 0.
             std::vector<int> ASel = {ASelected >= 0 && size_t(ASelected) < L->Items.size() ? ASelected : 0};
             // A dialog confirmed with nothing selected counts as cancelled, which also keeps
             // front() off an empty vector.
             if (!DialogPort().SelectionDialog(Str(I, "Title"), LinesOf(*L), {}, ASel) || ASel.empty())
               return Result(I, Variant(int32_t(-1)));
             Result(I, Variant(int32_t(ASel.front())));
           }},
          {"SelectStringDialogMulti",
           {{"Title", "String"}, {"Strings", "TStringList"}, {"Selected", "TIntegerList"}, {"MustSelected", "Boolean"}},
           "Boolean",
           [](TProgramInfo& I) {
             const TStringListData* L = StringListArg(I, "Strings");
             TIntegerList* ASelected = IntegerListArg(I, "Selected");
             // Without strings to show or a list to take the answer, the result is False and no
             // dialog appears.
             if (!L || L->Items.empty() || !ASelected) return Result(I, Variant(false));
             std::vector<int> ASel;
             // Indices that fit no string are dropped: with three strings, 0, 2, 7 and -1 leave 0
             // and 2. The order of the rest is kept.
             for (int32_t V : ASelected->Values())
               if (V >= 0 && size_t(V) < L->Items.size()) ASel.push_back(V);
             if (!DialogPort().SelectionDialog(Str(I, "Title"), LinesOf(*L),
                                               {.Multi = true, .MustSelect = Bool(I, "MustSelected")}, ASel))
               return Result(I, Variant(false));
             // The dialog worked on the copy ASel, so the script's list is emptied only now, after
             // confirmation; a cancel leaves the old selection in place.
             ASelected->Clear();
             for (int V : ASel) ASelected->Add(V);
             Result(I, Variant(true));
           }},
      });
}

}  // namespace vindral::qhlib
