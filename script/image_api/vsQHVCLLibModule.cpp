/*
 * Gives scripts a forms unit: forms loaded from and saved to files, a few extra members on the
 * control classes, and an event loop that keeps a script waiting while its windows are in use. The
 * constructor declares the functions and members, and SetScript then attaches the class bridge,
 * the unit and the control classes to a script component, or detaches them. EventLoop ends through
 * a cancel flag set by the script, through a quit flag shared by the whole program, or when the
 * script's windows are gone. The quit flag stays set until it is cleared explicitly, and until
 * then a new EventLoop returns at once.
 */
#include "script/image_api/vsQHVCLLibModule.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <fstream>
#include <sstream>

#include "foundation/ports/DialogPort.h"
#include "script/engine/vsAnsiText.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsHostErrors.h"
#include "script/engine/vsHostObjects.h"
#include "script/image_api/VCLClassRegistry.h"
#include "script/image_api/VCLForms.h"
#include "script/image_api/VCLNative.h"
#include "script/image_api/VCLWinControl.h"
#include "script/image_api/vsQHVCLLibFuncs.h"
#include "script/image_api/vsQHVCLLibWrappers.h"

namespace vindral::vcl {

namespace {

// Larger form files are no form files; LoadForm takes them as unreadable.
constexpr std::streamoff kMaxFormFile = 64 << 20;

bool GQuitRequested = false;

// Watches the application for the request to quit, which a nested event
// loop of a script would otherwise never see.
class TQuitWatcher : public QObject {
 public:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    // A filter on the application sees the events of other objects too, so the receiver is
    // checked. Returning false lets the quit event go on to its normal handling.
    if (AObject == QCoreApplication::instance() && AEvent->type() == QEvent::Quit) GQuitRequested = true;
    return false;
  }
};

void WatchQuit() {
  // The application owns the watcher, and the guarded pointer turns null when it is deleted. A
  // second call for the same application therefore adds nothing, while a later application gets a
  // watcher of its own.
  static QPointer<QObject> AWatcher;
  QCoreApplication* App = QCoreApplication::instance();
  if (!App || AWatcher) return;
  AWatcher = new TQuitWatcher;
  AWatcher->setParent(App);
  App->installEventFilter(AWatcher);
  // An exit that sends no quit event is still noticed through this signal.
  QObject::connect(App, &QCoreApplication::aboutToQuit, [] { GQuitRequested = true; });
}

QWidget* WidgetOf(QObject& N) {
  // A control of the façade holds its widget, while other objects may be widgets themselves; the
  // result is null when neither is the case.
  if (auto* C = qobject_cast<TControl*>(&N)) return C->Widget();
  return qobject_cast<QWidget*>(&N);
}

std::string FileText(const std::string& AName, bool& AOk) {
  // AOk tells an empty file, which is read successfully, from one that could not be read; both
  // give an empty string.
  AOk = false;
  std::ifstream F(AName, std::ios::binary);
  if (!F) return {};
  F.seekg(0, std::ios::end);
  const std::streamoff ASize = F.tellg();
  // tellg gives -1 on failure. The size is checked before the buffer is allocated, and a file of
  // exactly 64 MiB still passes.
  if (ASize < 0 || ASize > kMaxFormFile) return {};
  F.seekg(0);
  std::string S(size_t(ASize), '\0');
  if (!F.read(S.data(), ASize)) return {};
  AOk = true;
  return S;
}

void LoadForm(TProgramInfo& I) {
  // Nil is set first, so each early return below leaves the script with nil rather than an
  // exception.
  ResultNil(I);
  bool AOk = false;
  const std::string AData = FileText(Str(I, "Name"), AOk);
  if (!AOk) return;
  QObject* AOwner = ComponentOwnerOfId(I, Int(I, "Owner"));
  const TVCLClass AFormClass = GetClass("TForm");
  if (!AFormClass) return;
  size_t AEnd = 0;
  QObject* AForm = LoadFormFromStream(AData, AFormClass, AOwner, AEnd);
  if (!AForm) return;
  // The form is handed to its script object before the events are bound. If a binding throws, the
  // form already has a holder.
  Result(I, Variant(int32_t(NewScriptObject(I, "TForm", OwnNative(AForm)))));
  std::string ARest = AData.substr(AEnd);
  // Bytes that are not valid UTF-8 are taken as ANSI text and converted, because component names
  // are compared as UTF-8.
  if (!IsValidUtf8(ARest)) ARest = AnsiToUtf8(ARest);
  for (const TFormEventLine& E : ReadFormEvents(ARest)) {
    QObject* AComponent = FindEventComponent(*AForm, E.Component);
    // A line naming an unknown component is passed over silently, but an event function that
    // cannot be bound shows a message and ends LoadForm with the exception, leaving the later
    // lines unbound.
    if (!AComponent) continue;
    try {
      SetVCLEventHandler(I, E.Event, E.Function, AComponent);
    } catch (...) {
      DialogPort().Show(TDialogKind::Error, "Fehler", "Ereignisfunktion " + E.Function + " ist nicht definiert!");
      throw;
    }
  }
}

void SaveForm(TProgramInfo& I) {
  Result(I, Variant(false));
  QObject* AForm = NativeOfId(I, Int(I, "Form"));
  if (!AForm) return;
  const std::string AName = Str(I, "Name");
  std::ofstream F(AName, std::ios::binary | std::ios::trunc);
  // A file that cannot be created raises an exception in the script, whereas a failure while
  // building or writing the data gives False.
  if (!F) throw EHostError("EFCreateError", "Datei " + AName + " kann nicht erstellt werden");
  try {
    const std::string AData = SaveFormToData(*AForm, Bool(I, "AsText"));
    F.write(AData.data(), std::streamsize(AData.size()));
    // The stream buffers, so a full disk may show up no earlier than here; the state of F is
    // meaningful for the result after the flush.
    F.flush();
    Result(I, Variant(bool(F)));
  } catch (const std::exception&) {
    Result(I, Variant(false));
  }
}

void RegisterFormMembers() {
  RegisterVCLMethod(
      &TComponent::staticMetaObject, "GlobalFindComponent",
      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
        QObject& N = NativeRefOf(AExternal);
        // The climb starts at the component itself, so a form searches its own components and a
        // control those of the form around it. Without such a form the result is nil.
        QObject* AForm = &N;
        while (AForm && !qobject_cast<TCustomForm*>(AForm)) AForm = AForm->parent();
        QObject* AFound = AForm ? FindOwnedComponent(*AForm, Str(I, "AName")) : nullptr;
        Result(I, Variant(int32_t(ScriptObjectFor(I, AFound, &N))));
      },
      {"AName", "String"}, "TComponent");
  RegisterVCLProcedure(&TControl::staticMetaObject, "Refresh",
                       [](const TVCLMethodResponseObj&, TProgramInfo&, TExternalObject& AExternal) {
                         // repaint draws at once, whereas update would wait for the event loop,
                         // which does not run while the script is busy.
                         if (QWidget* W = WidgetOf(NativeRefOf(AExternal))) W->repaint();
                       },
                       {});
  RegisterVCLProcedure(&TWinControl::staticMetaObject, "SetFocus",
                       [](const TVCLMethodResponseObj&, TProgramInfo&, TExternalObject& AExternal) {
                         QWidget* W = WidgetOf(NativeRefOf(AExternal));
                         // Qt raises no error for a hidden or disabled widget, so the check is
                         // made here to give the script an exception.
                         if (!W || !W->isVisible() || !W->isEnabled())
                           throw EHostError(
                               "EInvalidOperation",
                               "Ein deaktiviertes oder unsichtbares Fenster kann nicht den Fokus erhalten");
                         // The window is activated first because a widget gets the keyboard focus
                         // only in the active window.
                         W->activateWindow();
                         W->setFocus(Qt::OtherFocusReason);
                       },
                       {});
  RegisterVCLProperty(&TComponent::staticMetaObject, "Owner",
                      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
                        QObject& N = NativeRefOf(AExternal);
                        // A parent that is no component, such as a plain Qt object, counts as no
                        // owner.
                        QObject* AOwner = qobject_cast<TComponent*>(N.parent());
                        Result(I, Variant(int32_t(ScriptObjectFor(I, AOwner, &N))));
                      },
                      "TComponent", {});
  // The published Align already gives these two accessors with the same
  // declarations; registered again they stay one each.
  RegisterVCLMethodEx(
      &TControl::staticMetaObject, "GET_Align",
      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
        auto* C = qobject_cast<TControl*>(&NativeRefOf(AExternal));
        Result(I, Variant(int32_t(C ? C->Align() : 0)));
      },
      {}, "Integer", 0, vmkPropertyRead);
  RegisterVCLMethodEx(
      &TControl::staticMetaObject, "SET_Align",
      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
        if (auto* C = qobject_cast<TControl*>(&NativeRefOf(AExternal))) C->SetAlign(TControl::TAlign(Int(I, "VALUE")));
      },
      {"VALUE", "Integer"}, "Integer", 0, vmkPropertyWrite);
  RegisterVCLProperty(&TWinControl::staticMetaObject, "Handle",
                      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
                        QWidget* W = WidgetOf(NativeRefOf(AExternal));
                        // winId creates the native window if the widget has none yet, so reading
                        // Handle can have that effect. Without a widget the value is 0.
                        Result(I, Variant(int32_t(W ? uint32_t(W->winId()) : 0)));
                      },
                      "Integer", {});
}

}  // namespace

bool ApplicationQuitRequested() {
  return GQuitRequested;
}

void ClearApplicationQuitRequest() {
  GQuitRequested = false;
}

TvsQHVCLLib::TvsQHVCLLib() {
  // The functions for EventCancel and EventLoop capture this object, so it has to stay at its
  // address while the unit can be called.
  FUnit.Name = "vsUnitVCL";
  FUnit.SetDependencies({"Internal", "ClassWrapper"});
  AddFunctions(FUnit,
               {
                   {"EventCancel", {}, "", [this](TProgramInfo&) { Cancelled = true; }},
                   {"EventLoop", {}, "", [this](TProgramInfo&) { EventLoop(); }},
                   {"LoadForm", {{"Name", "String"}, {"Owner", "TComponent"}}, "TForm", LoadForm},
                   {"SaveForm", {{"Form", "TForm"}, {"Name", "String"}, {"AsText", "Boolean"}}, "Boolean", SaveForm},
               });
  RegisterFormMembers();
}

TvsQHVCLLib::~TvsQHVCLLib() {
  // Detaching also removes the free notification, whose callback would otherwise reach a destroyed
  // object.
  SetScript(nullptr);
}

void TvsQHVCLLib::SetScript(TvsScriptComponent* AScript) {
  if (FScript) {
    // The class wrappers hold on to FWrapper, so they go before it is given another script.
    // Setting the same script again takes this path too and builds them anew.
    FClassWrappers.clear();
    FScript->RemoveFreeNotification(this);
  }
  FScript = AScript;
  // When the script component is destroyed first, this callback detaches the library, so FScript
  // does not dangle.
  if (FScript) FScript->FreeNotification(this, [this] { SetScript(nullptr); });
  // "ClassWrapper" first: "QHVCL" names its classes.
  if (!DesignMode) FWrapper.SetScript(AScript);
  FUnit.SetScript(AScript);
  if (DesignMode || !AScript) return;
  // The control classes, in the order they register.
  const std::vector<std::function<std::unique_ptr<TVCLClassWrapper>()>> kWrappers = {
      [] { return std::make_unique<TVCLTFormLib>(); },         [] { return std::make_unique<TVCLTLabelLib>(); },
      [] { return std::make_unique<TVCLTEditLib>(); },         [] { return std::make_unique<TVCLTMultiEditLib>(); },
      [] { return std::make_unique<TVCLTMemoLib>(); },         [] { return std::make_unique<TVCLTButtonLib>(); },
      [] { return std::make_unique<TVCLTCheckBoxLib>(); },     [] { return std::make_unique<TVCLTRadioButtonLib>(); },
      [] { return std::make_unique<TVCLTListBoxLib>(); },      [] { return std::make_unique<TVCLTComboBoxLib>(); },
      [] { return std::make_unique<TVCLTGroupBoxLib>(); },     [] { return std::make_unique<TVCLTRadioGroupLib>(); },
      [] { return std::make_unique<TVCLTPanelLib>(); },        [] { return std::make_unique<TVCLTMaskEditLib>(); },
      [] { return std::make_unique<TVCLTStringGridLib>(); },   [] { return std::make_unique<TVCLTImageLib>(); },
      [] { return std::make_unique<TVCLTCheckListBoxLib>(); }, [] { return std::make_unique<TVCLTProgressBarLib>(); },
      [] { return std::make_unique<TVCLTTrackBarLib>(); },     [] { return std::make_unique<TVCLTTimerLib>(); },
  };
  for (const auto& AMake : kWrappers) {
    FClassWrappers.push_back(AMake());
    FClassWrappers.back()->SetWrapper(&FWrapper);
  }
  // FUnit outlives a change of script, so a second attachment must not add the constants again.
  if (!FConstantsAdded) {
    FConstantsAdded = true;
    const char* const kModalResults[] = {"mrNone",  "mrOk",     "mrCancel", "mrAbort",
                                         "mrRetry", "mrIgnore", "mrYes",    "mrNo"};
    // The value is the position in the list, from mrNone = 0 to mrNo = 7, so the order of the
    // names matters.
    for (int K = 0; K < 8; ++K) FUnit.AddConstant(kModalResults[K], "Integer", Variant(int32_t(K)));
  }
}

void TvsQHVCLLib::EventLoop() {
  // A cancel from an earlier run must not end this one. The quit flag is deliberately not reset
  // here.
  Cancelled = false;
  QCoreApplication* App = QCoreApplication::instance();
  // Without an application no message could ever end the loop.
  if (!App) return;
  WatchQuit();
  // The program's own windows are shown but disabled while a script runs;
  // once they are all closed the program is quitting. The script's windows
  // are those shown and usable: when the last of them is gone, nothing is
  // left that could end the loop. They are counted anew in every round, so
  // a form that leads to the next one keeps the loop going.
  std::vector<QPointer<QWidget>> AProgramWindows;
  // topLevelWidgets belongs to QApplication; under a plain GUI or core application the window
  // checks are left out, and cancelling or quitting ends the loop.
  const bool AWidgets = qobject_cast<QApplication*>(App) != nullptr;
  const auto IsProgramWindow = [&](QWidget* W) {
    // The guarded pointers turn null when a window is deleted, so a new window at the same address
    // is not mistaken for one of the program's.
    for (const QPointer<QWidget>& P : AProgramWindows)
      if (P == W) return true;
    return false;
  };
  const auto ScriptWindowShown = [&] {
    if (!AWidgets) return false;
    for (QWidget* W : QApplication::topLevelWidgets())
      if (W->isVisible() && W->isEnabled() && !IsProgramWindow(W)) return true;
    return false;
  };
  // The list is taken once, before the loop: a window a script disables later is not added to it
  // and does not become one of the program's.
  if (AWidgets)
    for (QWidget* W : QApplication::topLevelWidgets())
      if (W->isVisible() && !W->isEnabled()) AProgramWindows.emplace_back(W);
  bool AHadScriptWindow = ScriptWindowShown();
  const auto AllGone = [](const std::vector<QPointer<QWidget>>& AList) {
    // An empty list means that no program window was known at the start. Counting that as "all
    // closed" would request the quit in the first round.
    if (AList.empty()) return false;
    for (const QPointer<QWidget>& W : AList)
      if (W && W->isVisible()) return false;
    return true;
  };
  if (GQuitRequested) return;
  QEventLoop ALoop;
  QTimer ARound;
  ARound.setInterval(50);
  bool AEndedHere = false;
  QObject::connect(&ARound, &QTimer::timeout, &ALoop, [&] {
    if (AllGone(AProgramWindows)) GQuitRequested = true;
    const bool AScriptWindow = ScriptWindowShown();
    // A window must have been seen before its absence counts, so a script may start the loop first
    // and show its form from a timer. If one form closes and the next opens between two rounds,
    // the check finds the new one and goes on.
    const bool AScriptWindowsGone = AHadScriptWindow && !AScriptWindow;
    AHadScriptWindow = AHadScriptWindow || AScriptWindow;
    // EventCancel merely sets its flag, so the loop ends at the next round, normally within 50 ms.
    if (Cancelled || GQuitRequested || AScriptWindowsGone) {
      // This marks the end as the loop's own; exec returns in the same way when the application
      // exits, and the check behind it has to tell the two apart.
      AEndedHere = true;
      ALoop.quit();
    }
  });
  ARound.start();
  ALoop.exec();
  // Ended by the application's exit rather than by this loop: it is quitting.
  if (!AEndedHere) GQuitRequested = true;
}

}  // namespace vindral::vcl
