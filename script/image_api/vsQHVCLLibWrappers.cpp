/*
 * Tells the script engine which form and control classes exist and what scripts may call on them.
 * Each DoRegister runs the base registration, registers its class and a "Create" constructor, and
 * then adds the methods and properties that class needs. The handlers hold no control of their
 * own: when a script calls one, Self finds the native object behind the script object, the
 * arguments are read by name from the program info, and the answer goes back through Result.
 * Members placed on an ancestor class serve its descendants as well, so some wrappers depend on
 * what another one registers.
 */
#include "script/image_api/vsQHVCLLibWrappers.h"

#include "script/engine/vsExternalObject.h"
#include "script/engine/vsHost.h"
#include "script/engine/vsHostErrors.h"
#include "script/engine/vsHostObjects.h"
#include "script/image_api/VCLCheckLst.h"
#include "script/image_api/VCLComCtrls.h"
#include "script/image_api/VCLExtCtrls.h"
#include "script/image_api/VCLForms.h"
#include "script/image_api/VCLGrids.h"
#include "script/image_api/VCLMask.h"
#include "script/image_api/VCLNative.h"
#include "script/image_api/VCLStdCtrls.h"
#include "script/image_api/vsQHVCLLibMultiEdit.h"

namespace vindral::vcl {

namespace {

using H = const TVCLMethodResponseObj&;
using E = TExternalObject&;

// The control behind Self, of the class the member was registered on.
template <class T>
T& Self(E AExternal) {
  // The cast checks the real class at run time. The dereference below relies on
  // RaiseNoExternalObject not returning, so a handler that gets past Self has a control of the
  // right class.
  auto* C = qobject_cast<T*>(&NativeRefOf(AExternal));
  if (!C) RaiseNoExternalObject();
  return *C;
}

QString QStr(TProgramInfo& I, const char* AName) {
  // Script strings are taken as UTF-8, which is what fromStdString expects; ResultQStr goes the
  // opposite way with toStdString.
  return QString::fromStdString(Str(I, AName));
}

void ResultQStr(TProgramInfo& I, const QString& S) {
  ResultStr(I, S.toStdString());
}

// The constructor "Create"(OWNER) of AClass: a native object of that class
// with the owner the script names. KeepExisting: a script object that
// already has its native object (a loaded form) keeps it.
void RegisterCreate(TVCLClass AClass, bool KeepExisting = false) {
  // The lambda captures the meta-object and the flag by value, because it runs long after this
  // function has returned.
  RegisterVCLMethodEx(
      AClass, "Create",
      [AClass, KeepExisting](H, TProgramInfo& I, E AExternal) {
        // Without this a form that was loaded before its script constructor runs would get a
        // second, empty native form in place of the loaded one.
        if (KeepExisting && NativeOf(AExternal)) return;
        QObject* AOwner = ComponentOwnerOfId(I, Int(I, "Owner"));
        // Works only for classes whose constructor taking a QObject* is marked Q_INVOKABLE, as
        // TMultiEdit's is. For others newInstance returns null, which ends in the error below.
        QObject* ANew = AClass->newInstance(Q_ARG(QObject*, AOwner));
        if (!ANew) throw EHostError("Die Klasse " + VCLClassName(AClass) + " ist nicht registriert.");
        // AExternal is a reference, so this assignment is what ties the new native object to the
        // script object. Later calls on that script object find it through Self.
        AExternal = OwnNative(ANew);
      },
      {"OWNER", "TComponent"}, "", 0, vmkConstructor);
}

// AParams is a flat list of name and type in turn: {"Index", "Integer", "Value", "Boolean"}
// declares two parameters. The names must match those the handler reads.
void Procedure(TVCLClass AClass, const char* AName, TVCLMethodHandler AHandler,
               const std::vector<std::string>& AParams = {}) {
  RegisterVCLProcedure(AClass, AName, std::move(AHandler), AParams);
}

// Unlike Procedure, this takes the parameters and the result type before the handler, so that a
// longer lambda can stand last in the call.
void Function(TVCLClass AClass, const char* AName, const std::vector<std::string>& AParams, const char* AResult,
              TVCLMethodHandler AHandler) {
  RegisterVCLMethod(AClass, AName, std::move(AHandler), AParams, AResult);
}

}  // namespace

// Turns the id of a script object into the component that is to own a new control. Null is a
// normal answer and means no owner; only an object that is there but is no component raises an
// error.
QObject* ComponentOwnerOfId(TProgramInfo& I, int AId) {
  const TExternalObject* AExternal = ExternalOfScriptObject(I, AId);
  // Covers both an id without an external object and an external object that is still empty.
  if (!AExternal || !*AExternal) return nullptr;
  // A native object of the bridge that was freed elsewhere is no native
  // object any more; one of another kind (an image, a string list of the
  // script library) is no component either.
  if (const TVCLNativeRef* ARef = AExternal->As<TVCLNativeRef>(); ARef && !ARef->Object) return nullptr;
  QObject* AOwner = NativeOf(*AExternal);
  // qobject_cast accepts null and returns null, so an object that is not native to the bridge ends
  // in the same error as a native one of the wrong class.
  if (!qobject_cast<TComponent*>(AOwner)) throw EHostError("Fehler bei Owner");
  return AOwner;
}

void TVCLTFormLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  // The members go on TCustomForm, while the class and its constructor are registered for TForm.
  // Self<TCustomForm> then accepts every form derived from it.
  const TVCLClass F = &TCustomForm::staticMetaObject;
  RegisterVCLClass(&TForm::staticMetaObject, true);
  // Forms are the only class here that passes true, because a form can already have its native
  // object when its constructor is called.
  RegisterCreate(&TForm::staticMetaObject, true);
  Procedure(F, "Close", [](H, TProgramInfo&, E X) { Self<TCustomForm>(X).Close(); });
  Function(F, "CloseQuery", {}, "Boolean",
           [](H, TProgramInfo& I, E X) { Result(I, Variant(Self<TCustomForm>(X).CloseQuery())); });
  Procedure(F, "Hide", [](H, TProgramInfo&, E X) { Self<TCustomForm>(X).Hide(); });
  Procedure(F, "SetFocus", [](H, TProgramInfo&, E X) { Self<TCustomForm>(X).SetFocus(); });
  Procedure(F, "Show", [](H, TProgramInfo&, E X) { Self<TCustomForm>(X).Show(); });
  Function(F, "ShowModal", {}, "Integer", [](H, TProgramInfo& I, E X) {
    TCustomForm& AForm = Self<TCustomForm>(X);
    // The form may already be on screen from an earlier Show. Hiding it first lets ShowModal start
    // from a hidden form in either case.
    AForm.Hide();
    Result(I, Variant(int32_t(AForm.ShowModal())));
  });
  // The empty last argument stands where the write handler would be, so the property has none. The
  // other read-only properties in these wrappers are declared the same way.
  RegisterVCLProperty(F, "Active", [](H, TProgramInfo& I, E X) { Result(I, Variant(Self<TCustomForm>(X).Active())); },
                      "Boolean", {});
  RegisterVCLProperty(
      F, "ModalResult",
      [](H, TProgramInfo& I, E X) { Result(I, Variant(int32_t(Self<TCustomForm>(X).ModalResult()))); }, "Integer",
      [](H, TProgramInfo& I, E X) { Self<TCustomForm>(X).SetModalResult(Int(I, "Value")); });
}

// Adds nothing beyond the class and its constructor. The wrappers for memo, check box, radio
// button, group box, radio group, panel, image and timer are built the same way.
void TVCLTLabelLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  RegisterVCLClass(&TLabel::staticMetaObject, true);
  RegisterCreate(&TLabel::staticMetaObject);
}

// The edit operations, on TCustomEdit so that memos, masked edits and
// multi-edits have them too.
void RegisterEditOperations() {
  // Only TVCLTEditLib calls this. The wrappers for memos, masked edits and multi-edits add none of
  // these members themselves, so they depend on the edit wrapper being registered too.
  const TVCLClass C = &TCustomEdit::staticMetaObject;
  // Pairs a script name with a TCustomEdit method that takes and returns nothing, so one handler
  // body serves the whole table. An operation with arguments or a result does not fit and needs
  // its own registration.
  struct TOp {
    const char* Name;
    void (TCustomEdit::*Run)();
  };
  // The table is a temporary that is gone after the loop. Each handler therefore copies its member
  // pointer in the capture (Run = Op.Run) instead of referring to the row.
  for (const TOp& Op :
       {TOp{"Clear", &TCustomEdit::Clear}, TOp{"ClearSelection", &TCustomEdit::ClearSelection},
        TOp{"ClearUndo", &TCustomEdit::ClearUndo}, TOp{"CopyToClipboard", &TCustomEdit::CopyToClipboard},
        TOp{"CutToClipboard", &TCustomEdit::CutToClipboard},
        TOp{"PasteFromClipboard", &TCustomEdit::PasteFromClipboard}, TOp{"SelectAll", &TCustomEdit::SelectAll},
        TOp{"Undo", &TCustomEdit::Undo}})
    Procedure(C, Op.Name, [Run = Op.Run](H, TProgramInfo&, E X) { (Self<TCustomEdit>(X).*Run)(); });
  RegisterVCLProperty(C, "CanUndo", [](H, TProgramInfo& I, E X) { Result(I, Variant(Self<TCustomEdit>(X).CanUndo())); },
                      "Boolean", {});
  // Writable, so a script can reset the mark after it has saved or taken over the text.
  RegisterVCLProperty(
      C, "Modified", [](H, TProgramInfo& I, E X) { Result(I, Variant(Self<TCustomEdit>(X).Modified())); }, "Boolean",
      [](H, TProgramInfo& I, E X) { Self<TCustomEdit>(X).SetModified(Bool(I, "Value")); });
  RegisterVCLProperty(
      C, "SelLength", [](H, TProgramInfo& I, E X) { Result(I, Variant(int32_t(Self<TCustomEdit>(X).SelLength()))); },
      "Integer", [](H, TProgramInfo& I, E X) { Self<TCustomEdit>(X).SetSelLength(Int(I, "Value")); });
  RegisterVCLProperty(
      C, "SelStart", [](H, TProgramInfo& I, E X) { Result(I, Variant(int32_t(Self<TCustomEdit>(X).SelStart()))); },
      "Integer", [](H, TProgramInfo& I, E X) { Self<TCustomEdit>(X).SetSelStart(Int(I, "Value")); });
  // Reading and writing go through SelText and SetSelText with the UTF-8 conversion of ResultQStr
  // and QStr.
  RegisterVCLProperty(
      C, "SelText", [](H, TProgramInfo& I, E X) { ResultQStr(I, Self<TCustomEdit>(X).SelText()); }, "String",
      [](H, TProgramInfo& I, E X) { Self<TCustomEdit>(X).SetSelText(QStr(I, "Value")); });
}

void TVCLTEditLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  RegisterVCLClass(&TEdit::staticMetaObject, true);
  RegisterCreate(&TEdit::staticMetaObject);
  // Registers on TCustomEdit and not on TEdit, so this one call also provides the members for the
  // other edit classes.
  RegisterEditOperations();
}

void TVCLTButtonLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  RegisterVCLClass(&TButton::staticMetaObject, true);
  RegisterCreate(&TButton::staticMetaObject);
  // Calls the control's own Click method and does not simulate a mouse event.
  Procedure(&TButton::staticMetaObject, "Click", [](H, TProgramInfo&, E X) { Self<TButton>(X).Click(); });
}

void TVCLTMultiEditLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  const TVCLClass C = &TMultiEdit::staticMetaObject;
  RegisterVCLClass(C, true);
  RegisterCreate(C);
  // Gives 0 unless the edit type is etFloat, and also 0 for a bad text.
  Function(C, "GetFloat", {}, "Float",
           [](H, TProgramInfo& I, E X) { Result(I, Variant(Self<TMultiEdit>(X).GetFloat())); });
  // In a float field the text is rounded to the nearest integer. A text that cannot be read raises
  // a conversion error, which passes through this handler to the engine.
  Function(C, "GetInteger", {}, "Integer",
           [](H, TProgramInfo& I, E X) { Result(I, Variant(int32_t(Self<TMultiEdit>(X).GetInteger()))); });
  Procedure(C, "SetFloat", [](H, TProgramInfo& I, E X) { Self<TMultiEdit>(X).SetFloat(Flt(I, "Value")); },
            {"Value", "Float"});
  // Does nothing in a field of type etString, since TMultiEdit::SetInteger leaves the text alone
  // there. SetFloat ends in the same place for such a field.
  Procedure(C, "SetInteger", [](H, TProgramInfo& I, E X) { Self<TMultiEdit>(X).SetInteger(Int(I, "Value")); },
            {"Value", "Integer"});
  // Declared as Variant because the type follows EditType at the moment of the call: Float for
  // etFloat, String for etString and Integer for binary, hex and integer fields. A script that
  // changes EditType gets another type from the same property.
  RegisterVCLProperty(
      C, "Value",
      [](H, TProgramInfo& I, E X) {
        TMultiEdit& M = Self<TMultiEdit>(X);
        // The same choice as in TMultiEdit::Value, made again here to produce the engine's Variant
        // and not a QVariant. A new edit type has to be considered in both places.
        if (M.EditType() == TMultiEditTypes::etFloat)
          Result(I, Variant(M.GetFloat()));
        else if (M.EditType() == TMultiEditTypes::etString)
          ResultQStr(I, M.Text());
        else
          Result(I, Variant(int32_t(M.GetInteger())));
      },
      "Variant",
      [](H, TProgramInfo& I, E X) {
        TMultiEdit& M = Self<TMultiEdit>(X);
        // Fetched as a raw Variant, as the script may assign any type. The conversion is chosen
        // below by the field's type and not by the value's: the integer 5 assigned to a text field
        // is stored as its string form.
        const Variant V = I.GetValue("Value");
        if (M.EditType() == TMultiEditTypes::etFloat)
          M.SetFloat(V.AsFloat());
        else if (M.EditType() == TMultiEditTypes::etString)
          M.SetText(QString::fromStdString(V.ToString()));
        else
          M.SetInteger(V.AsInteger());
      });
}

void TVCLTMemoLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  RegisterVCLClass(&TMemo::staticMetaObject, true);
  RegisterCreate(&TMemo::staticMetaObject);
}

void TVCLTCheckBoxLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  RegisterVCLClass(&TCheckBox::staticMetaObject, true);
  RegisterCreate(&TCheckBox::staticMetaObject);
}

void TVCLTRadioButtonLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  RegisterVCLClass(&TRadioButton::staticMetaObject, true);
  RegisterCreate(&TRadioButton::staticMetaObject);
}

void TVCLTListBoxLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  // The list members are placed on the ancestor TCustomListBox, so list classes derived from it
  // share them. Only the class and the constructor belong to TListBox itself.
  const TVCLClass C = &TCustomListBox::staticMetaObject;
  RegisterVCLClass(&TListBox::staticMetaObject, true);
  RegisterCreate(&TListBox::staticMetaObject);
  Procedure(C, "Clear", [](H, TProgramInfo&, E X) { Self<TCustomListBox>(X).Clear(); });
  // A value with an index is offered as two methods, Selected(Index) to read and
  // SetSelected(Index, Value) to write. Grids and check lists follow the same pattern for their
  // indexed values.
  Function(C, "Selected", {"Index", "Integer"}, "Boolean",
           [](H, TProgramInfo& I, E X) { Result(I, Variant(Self<TCustomListBox>(X).Selected(Int(I, "Index")))); });
  Procedure(C, "SetSelected",
            [](H, TProgramInfo& I, E X) { Self<TCustomListBox>(X).SetSelected(Int(I, "Index"), Bool(I, "Value")); },
            {"Index", "Integer", "Value", "Boolean"});
  RegisterVCLProperty(
      C, "ItemIndex", [](H, TProgramInfo& I, E X) { Result(I, Variant(int32_t(Self<TCustomListBox>(X).ItemIndex()))); },
      "Integer", [](H, TProgramInfo& I, E X) { Self<TCustomListBox>(X).SetItemIndex(Int(I, "Value")); });
  RegisterVCLProperty(C, "SelCount",
                      [](H, TProgramInfo& I, E X) { Result(I, Variant(int32_t(Self<TCustomListBox>(X).SelCount()))); },
                      "Integer", {});
  RegisterVCLProperty(
      C, "TopIndex", [](H, TProgramInfo& I, E X) { Result(I, Variant(int32_t(Self<TCustomListBox>(X).TopIndex()))); },
      "Integer", [](H, TProgramInfo& I, E X) { Self<TCustomListBox>(X).SetTopIndex(Int(I, "Value")); });
}

void TVCLTComboBoxLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  // The combo box registers its own selection members, separate from those that
  // RegisterEditOperations puts on TCustomEdit, although the script names are largely the same.
  const TVCLClass C = &TCustomComboBox::staticMetaObject;
  RegisterVCLClass(&TComboBox::staticMetaObject, true);
  RegisterCreate(&TComboBox::staticMetaObject);
  Procedure(C, "Clear", [](H, TProgramInfo&, E X) { Self<TCustomComboBox>(X).Clear(); });
  Procedure(C, "SelectAll", [](H, TProgramInfo&, E X) { Self<TCustomComboBox>(X).SelectAll(); });
  RegisterVCLProperty(C, "DroppedDown",
                      [](H, TProgramInfo& I, E X) { Result(I, Variant(Self<TCustomComboBox>(X).DroppedDown())); },
                      "Boolean", {});
  // One row describes a readable and writable integer property by its getter and setter. Both
  // signatures must match exactly: the getter is const and returns int, the setter takes one int.
  struct TIntProp {
    const char* Name;
    int (TCustomComboBox::*Get)() const;
    void (TCustomComboBox::*Set)(int);
  };
  // Each pass registers one property and copies the two member pointers into its handlers, since
  // the rows do not outlive the loop. Reading ItemIndex, for example, calls ItemIndex() on the
  // control found by Self, and writing it calls SetItemIndex with "Value".
  for (const TIntProp& P : {TIntProp{"ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex},
                            TIntProp{"SelLength", &TCustomComboBox::SelLength, &TCustomComboBox::SetSelLength},
                            TIntProp{"SelStart", &TCustomComboBox::SelStart, &TCustomComboBox::SetSelStart}})
    RegisterVCLProperty(
        C, P.Name,
        [Get = P.Get](H, TProgramInfo& I, E X) { Result(I, Variant(int32_t((Self<TCustomComboBox>(X).*Get)()))); },
        "Integer", [Set = P.Set](H, TProgramInfo& I, E X) { (Self<TCustomComboBox>(X).*Set)(Int(I, "Value")); });
  RegisterVCLProperty(
      C, "SelText", [](H, TProgramInfo& I, E X) { ResultQStr(I, Self<TCustomComboBox>(X).SelText()); }, "String",
      [](H, TProgramInfo& I, E X) { Self<TCustomComboBox>(X).SetSelText(QStr(I, "Value")); });
}

void TVCLTGroupBoxLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  RegisterVCLClass(&TGroupBox::staticMetaObject, true);
  RegisterCreate(&TGroupBox::staticMetaObject);
}

void TVCLTRadioGroupLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  RegisterVCLClass(&TRadioGroup::staticMetaObject, true);
  RegisterCreate(&TRadioGroup::staticMetaObject);
}

void TVCLTPanelLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  RegisterVCLClass(&TPanel::staticMetaObject, true);
  RegisterCreate(&TPanel::staticMetaObject);
}

void TVCLTMaskEditLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  // The mask members sit on TCustomMaskEdit, one level above the class scripts create. The general
  // edit members come from RegisterEditOperations.
  const TVCLClass C = &TCustomMaskEdit::staticMetaObject;
  RegisterVCLClass(&TMaskEdit::staticMetaObject, true);
  RegisterCreate(&TMaskEdit::staticMetaObject);
  Function(C, "GetTextLen", {}, "Integer",
           [](H, TProgramInfo& I, E X) { Result(I, Variant(int32_t(Self<TCustomMaskEdit>(X).GetTextLen()))); });
  RegisterVCLProperty(
      C, "EditText", [](H, TProgramInfo& I, E X) { ResultQStr(I, Self<TCustomMaskEdit>(X).EditText()); }, "String",
      [](H, TProgramInfo& I, E X) { Self<TCustomMaskEdit>(X).SetEditText(QStr(I, "Value")); });
  // Has no write handler, so scripts can only ask for this state.
  RegisterVCLProperty(C, "IsMasked",
                      [](H, TProgramInfo& I, E X) { Result(I, Variant(Self<TCustomMaskEdit>(X).IsMasked())); },
                      "Boolean", {});
}

void TVCLTStringGridLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  // Two levels are used: S takes what concerns cell contents, and D takes sizes, position and
  // editing, which a grid without stored strings has as well.
  const TVCLClass S = &TStringGrid::staticMetaObject;
  const TVCLClass D = &TDrawGrid::staticMetaObject;
  RegisterVCLClass(S, true);
  RegisterCreate(S);
  // Shared by Cells and Objects. The setters spell the pair out again because they add a third
  // parameter, and the column comes before the row in all four.
  const std::vector<std::string> kCell = {"Col", "Integer", "Row", "Integer"};
  Function(S, "Cells", kCell, "String",
           [](H, TProgramInfo& I, E X) { ResultQStr(I, Self<TStringGrid>(X).Cells(Int(I, "Col"), Int(I, "Row"))); });
  // Script objects travel as integers here: the type declared to the script is TObject, while the
  // handler returns an int32_t. SetObjects takes the same number back through Int, so the grid
  // stores a number and not a native pointer.
  Function(S, "Objects", kCell, "TObject", [](H, TProgramInfo& I, E X) {
    Result(I, Variant(int32_t(Self<TStringGrid>(X).Objects(Int(I, "Col"), Int(I, "Row")))));
  });
  Procedure(
      S, "SetCells",
      [](H, TProgramInfo& I, E X) { Self<TStringGrid>(X).SetCells(Int(I, "Col"), Int(I, "Row"), QStr(I, "Value")); },
      {"Col", "Integer", "Row", "Integer", "Value", "String"});
  Procedure(
      S, "SetObjects",
      [](H, TProgramInfo& I, E X) { Self<TStringGrid>(X).SetObjects(Int(I, "Col"), Int(I, "Row"), Int(I, "Value")); },
      {"Col", "Integer", "Row", "Integer", "Value", "TObject"});
  // Registered for TDrawGrid but cast to TCustomGrid, where the method is found. The cast only
  // needs a class that the control derives from.
  Function(D, "ColWidths", {"Index", "Integer"}, "Integer", [](H, TProgramInfo& I, E X) {
    Result(I, Variant(int32_t(Self<TCustomGrid>(X).ColWidths(Int(I, "Index")))));
  });
  Function(D, "RowHeights", {"Index", "Integer"}, "Integer", [](H, TProgramInfo& I, E X) {
    Result(I, Variant(int32_t(Self<TCustomGrid>(X).RowHeights(Int(I, "Index")))));
  });
  Procedure(D, "SetColWidths",
            [](H, TProgramInfo& I, E X) { Self<TCustomGrid>(X).SetColWidths(Int(I, "Index"), Int(I, "Value")); },
            {"Index", "Integer", "Value", "Integer"});
  Procedure(D, "SetRowHeights",
            [](H, TProgramInfo& I, E X) { Self<TCustomGrid>(X).SetRowHeights(Int(I, "Index"), Int(I, "Value")); },
            {"Index", "Integer", "Value", "Integer"});
  Function(D, "TabStops", {"Index", "Integer"}, "Boolean",
           [](H, TProgramInfo& I, E X) { Result(I, Variant(Self<TCustomGrid>(X).TabStops(Int(I, "Index")))); });
  Procedure(D, "SetTabStops",
            [](H, TProgramInfo& I, E X) { Self<TCustomGrid>(X).SetTabStops(Int(I, "Index"), Bool(I, "Value")); },
            {"Index", "Integer", "Value", "Boolean"});
  Procedure(D, "MouseToCell",
            [](H, TProgramInfo& I, E X) {
              // Both start at -1, so that is what the script receives if the grid leaves them
              // untouched.
              int ACol = -1, ARow = -1;
              Self<TCustomGrid>(X).MouseToCell(Int(I, "X"), Int(I, "Y"), ACol, ARow);
              // The locals are not tied to the script's variables, so both results must be written
              // back by name. The "var" in the parameter list marks them as passed by reference
              // and is not part of the name used here.
              I.SetValue("Col", Variant(int32_t(ACol)));
              I.SetValue("Row", Variant(int32_t(ARow)));
            },
            {"X", "Integer", "Y", "Integer", "var Col", "Integer", "var Row", "Integer"});
  // Same scheme as the combo box's table, but the member pointers belong to TCustomGrid, so the
  // type is declared again locally.
  struct TIntProp {
    const char* Name;
    int (TCustomGrid::*Get)() const;
    void (TCustomGrid::*Set)(int);
  };
  // These four properties are plain integers without an index, so one pair of handlers can serve
  // them all. EditorMode is a Boolean and is therefore registered separately below.
  for (const TIntProp& P : {TIntProp{"Col", &TCustomGrid::Col, &TCustomGrid::SetCol},
                            TIntProp{"LeftCol", &TCustomGrid::LeftCol, &TCustomGrid::SetLeftCol},
                            TIntProp{"Row", &TCustomGrid::Row, &TCustomGrid::SetRow},
                            TIntProp{"TopRow", &TCustomGrid::TopRow, &TCustomGrid::SetTopRow}})
    RegisterVCLProperty(
        D, P.Name,
        [Get = P.Get](H, TProgramInfo& I, E X) { Result(I, Variant(int32_t((Self<TCustomGrid>(X).*Get)()))); },
        "Integer", [Set = P.Set](H, TProgramInfo& I, E X) { (Self<TCustomGrid>(X).*Set)(Int(I, "Value")); });
  RegisterVCLProperty(
      D, "EditorMode", [](H, TProgramInfo& I, E X) { Result(I, Variant(Self<TCustomGrid>(X).EditorMode())); },
      "Boolean", [](H, TProgramInfo& I, E X) { Self<TCustomGrid>(X).SetEditorMode(Bool(I, "Value")); });
}

void TVCLTImageLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  RegisterVCLClass(&TImage::staticMetaObject, true);
  RegisterCreate(&TImage::staticMetaObject);
}

void TVCLTCheckListBoxLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  // The check list's own members go on TCheckListBox itself, as they concern the box of an entry
  // and not its selection.
  const TVCLClass C = &TCheckListBox::staticMetaObject;
  RegisterVCLClass(C, true);
  RegisterCreate(C);
  Function(C, "Checked", {"Index", "Integer"}, "Boolean",
           [](H, TProgramInfo& I, E X) { Result(I, Variant(Self<TCheckListBox>(X).Checked(Int(I, "Index")))); });
  Function(C, "ItemEnabled", {"Index", "Integer"}, "Boolean",
           [](H, TProgramInfo& I, E X) { Result(I, Variant(Self<TCheckListBox>(X).ItemEnabled(Int(I, "Index")))); });
  Procedure(C, "SetChecked",
            [](H, TProgramInfo& I, E X) { Self<TCheckListBox>(X).SetChecked(Int(I, "Index"), Bool(I, "Value")); },
            {"Index", "Integer", "Value", "Boolean"});
  Procedure(C, "SetItemEnabled",
            [](H, TProgramInfo& I, E X) { Self<TCheckListBox>(X).SetItemEnabled(Int(I, "Index"), Bool(I, "Value")); },
            {"Index", "Integer", "Value", "Boolean"});
  // Passed as an integer where Checked is a Boolean, so a state beyond on and off can be
  // expressed. SetState takes the same numbers.
  Function(C, "State", {"Index", "Integer"}, "Integer",
           [](H, TProgramInfo& I, E X) { Result(I, Variant(int32_t(Self<TCheckListBox>(X).State(Int(I, "Index"))))); });
  Procedure(C, "SetState",
            [](H, TProgramInfo& I, E X) { Self<TCheckListBox>(X).SetState(Int(I, "Index"), Int(I, "Value")); },
            {"Index", "Integer", "Value", "Integer"});
}

void TVCLTProgressBarLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  const TVCLClass C = &TProgressBar::staticMetaObject;
  RegisterVCLClass(C, true);
  RegisterCreate(C);
  // The amount comes from the script with each call, whereas StepIt below takes no argument and
  // leaves the amount to the control.
  Procedure(C, "StepBy", [](H, TProgramInfo& I, E X) { Self<TProgressBar>(X).StepBy(Int(I, "Delta")); },
            {"Delta", "Integer"});
  Procedure(C, "StepIt", [](H, TProgramInfo&, E X) { Self<TProgressBar>(X).StepIt(); });
}

void TVCLTTrackBarLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  const TVCLClass C = &TTrackBar::staticMetaObject;
  RegisterVCLClass(C, true);
  RegisterCreate(C);
  // Write-only for scripts: a tick can be set, but no counterpart for reading ticks is registered
  // here.
  Procedure(C, "SetTick", [](H, TProgramInfo& I, E X) { Self<TTrackBar>(X).SetTick(Int(I, "Value")); },
            {"Value", "Integer"});
}

void TVCLTTimerLib::DoRegister() {
  TVCLClassWrapper::DoRegister();
  RegisterVCLClass(&TTimer::staticMetaObject, true);
  RegisterCreate(&TTimer::staticMetaObject);
}

}  // namespace vindral::vcl
