/*
 * Turns exceptions into log entries and messages, with the place of the fault looked up in the
 * debug map. An exception that escapes event handling passes from ApplicationHandleException
 * through the installed event to ReportException; one caught by the program's own code arrives
 * there through HandleException, which consults the stack kept by Enter and Leave. ReportException
 * collects the details, writes the log first and only then runs the hooks and the display. The map
 * is normally read by a thread of its own, and whatever needs it must go through WaitForMapFile
 * before touching MapFile.
 */
#include "foundation/crash/KRX_Debug.h"

#include <malloc.h>
#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <typeinfo>

#include "foundation/crash/KRX_FatalSignals.h"
#include "foundation/crash/KRX_System.h"
#include "foundation/crash/KRX_UserInterface.h"
#include "foundation/crash/SysExceptions.h"
#include "foundation/crash/ThrowSites.h"
#include "foundation/files/Paths.h"

namespace vindral {

namespace {

bool gHookDefault = false;
TKRXDebug* gDebug = nullptr;
// Read once, by the constructor of the handler.
bool gDelayMapLoad = false;

// An exception_ptr gives no access to its object, so it is thrown again and caught by type. E must
// not be null, since rethrowing a null pointer is undefined.
std::string MessageOf(const std::exception_ptr& E) {
  try {
    std::rethrow_exception(E);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return kKrxUnknown;
  }
}

// Also true for descendants of EAbort; a null pointer counts as no abort.
bool IsAbort(const std::exception_ptr& E) {
  if (!E) return false;
  try {
    std::rethrow_exception(E);
  } catch (const EAbort&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Exactly the abort class, not a descendant of it.
bool IsExactlyAbort(const std::exception_ptr& E, std::string& message) {
  try {
    std::rethrow_exception(E);
  } catch (const EAbort& e) {
    // Filled in for a descendant too, although the answer is then false.
    message = e.what();
    return typeid(e) == typeid(EAbort);
  } catch (...) {
    return false;
  }
}

// Log lines are separated by CR LF; the program's own texts use LF alone.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Looks back at the input and not at the output: "a\r\nb" stays as it is, "a\nb" becomes
    // "a\r\nb", and "\n\n" becomes "\r\n\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Without an application object there is no log to write to, so the text is only shown.
void LogAndShow(const std::string& text) {
  if (TKRXApplication* application = KRXApplication()) {
    application->LogAndShow(text);
  } else {
    KRXUserInterface().MessageBox(text, KRXUserInterface().ApplicationTitle(), TKRXMessageIcon::None);
  }
}

std::string TwiceMessage(const std::string& lead, const std::string& message) {
  return lead + "\r\n\r\n" + message + "\r\n\r\n(" + message + ")";
}

}  // namespace

bool KRXHookDefaultFromParams(const std::vector<std::string>& UpperParams, bool Current) {
  // Two separate passes make the result independent of the order of the switches. The comparison
  // is exact, so the parameters must already be in upper case.
  for (const auto& p : UpperParams)
    if (p == "/KRXDEBUG") return true;
  for (const auto& p : UpperParams)
    if (p == "/KRXNODEBUG") return false;
  return Current;
}

TKRXExceptionEvent& ApplicationOnException() {
  // Built on the first call, so it can be used during static initialisation of other units. It
  // starts empty, which tests as false.
  static TKRXExceptionEvent event;
  return event;
}

void ApplicationHandleException(ObjectRef Sender, const std::exception_ptr& E) {
  // An installed event receives silent aborts as well and has to filter them itself, as
  // ApplicationException does.
  if (TKRXExceptionEvent& event = ApplicationOnException()) {
    event(Sender, E);
    return;
  }
  if (IsAbort(E)) return;
  KRXUserInterface().MessageBox(MessageOf(E), KRXUserInterface().ApplicationTitle(), TKRXMessageIcon::Error);
}

IKRXDebug* GetKRXDebugInterface() {
  if (!gDebug) {
    // Has to run before KRXApplication is asked for the parameters below.
    KRXSystemStartup();
    if (TKRXApplication* application = KRXApplication())
      gHookDefault = KRXHookDefaultFromParams(application->Params, gHookDefault);
    gDebug = new TKRXDebug();  // lives until the process ends
    gDebug->SetActive(gHookDefault);
  }
  return gDebug;
}

TKRXDebug::TKRXDebug() : MapFile(std::make_unique<TKRXMapFile>()) {
  // Remembers the empty map's address, so that WaitForMapFile can tell whether somebody has put
  // another map in its place.
  PlaceholderMap = MapFile.get();
  // Usually runs on the loader thread. It therefore hands its result over in LoadedMap and leaves
  // MapFile, which other threads read, to WaitForMapFile.
  auto load = [this] {
    auto map = std::make_unique<TKRXMapFile>();
    try {
      // The data of the module that holds the handler: the program, or a
      // shared library (a designer) with a handler of its own.
      std::string module = TKRXMapFile::ProgramFile();
      std::string krx = ExtractFilePath(module) + ExtractFileNameNoExt(module) + ".krx";
      // With an error code, exists reports a failure as "not there" instead of throwing, and the
      // load falls back to "*".
      std::error_code ignored;
      map->Load(std::filesystem::exists(krx, ignored) ? krx : "*");
    } catch (...) {
      // Without debug information every lookup stays unknown.
    }
    LoadedMap = std::move(map);
    // The unpacked data and the load's buffers are freed by now; their pages
    // go back to the system, so the program does not keep the load's peak
    // for as long as it runs.
    malloc_trim(0);
  };
  MapLoad = load;
  if (!gDelayMapLoad) StartMapLoader();
}

// Has an effect only before the first GetKRXDebugInterface call, because that call creates the
// handler.
void DelayDebugMapLoad() {
  gDelayMapLoad = true;
}

// Does nothing while there is no handler, or when the load has already begun.
void StartDebugMapLoad() {
  if (gDebug) gDebug->StartMapLoader();
}

void TKRXDebug::StartMapLoader() {
  std::lock_guard<std::mutex> lock(MapMutex);
  // The flag is set under the lock before the load begins, so the map is loaded once at most,
  // whoever asks first.
  if (MapLoadStarted) return;
  MapLoadStarted = true;
  try {
    MapLoader = std::thread(MapLoad);
  } catch (...) {
    // No thread could be started: the map is loaded here, and the caller waits for it.
    MapLoad();
  }
}

TKRXDebug::~TKRXDebug() {
  // Must come first: the loader writes to this object, and destroying a std::thread that is still
  // joinable ends the program.
  WaitForMapFile();
  SetActive(false);
}

// Makes the loaded map current. The lock is held during the join, so a second thread arriving
// meanwhile waits until the exchange is done.
void TKRXDebug::WaitForMapFile() {
  std::lock_guard<std::mutex> lock(MapMutex);
  // The load was delayed and nobody has started it, so the first lookup does it on its own thread.
  if (!MapLoadStarted) {
    MapLoadStarted = true;
    MapLoad();
  }
  if (MapLoader.joinable()) {
    // A fault inside the loader itself reports without the map.
    if (MapLoader.get_id() == std::this_thread::get_id()) return;
    MapLoader.join();
  }
  // Later calls end here, because the map has already been handed over.
  if (!LoadedMap) return;
  if (MapFile.get() == PlaceholderMap) MapFile = std::move(LoadedMap);
  LoadedMap.reset();
}

void TKRXDebug::SetActive(bool Value) {
  // Switching on twice would otherwise save the handler's own event as the previous one, and
  // switching off could no longer restore the original.
  if (Value == Active) return;
  TKRXExceptionEvent& event = ApplicationOnException();
  if (Value) {
    PreviousOnException = event;
    event = [this](ObjectRef Sender, const std::exception_ptr& E) { ApplicationException(Sender, E); };
    InstallFatalReporting(this);
  } else {
    event = PreviousOnException;
    RemoveFatalReporting();
  }
  Active = Value;
}

void TKRXDebug::ApplicationException(ObjectRef Sender, const std::exception_ptr& E) {
  if (IsAbort(E)) return;
  ReportException(Sender, E, true);
}

void TKRXDebug::GetCallerLocation(int Skip, bool OnlyOne, std::string& Text) {
  Text.clear();
  WaitForMapFile();
  TKRXMapFile& map = *MapFile;
  int frame = 0;
  for (bool more = map.StartWalk(); more; more = map.NextFrame(), ++frame) {
    if (frame < Skip) continue;
    if (!Text.empty()) Text += "\r\n";
    if (map.LineNumber >= 0) {
      Text += map.UnitName + "(" + std::to_string(map.LineNumber) + ")::" + map.ProcName;
    } else {
      Text += map.UnitName + "::" + map.ProcName;
    }
    if (OnlyOne) break;
  }
}

void TKRXDebug::FillExceptionInfos(ObjectRef Sender, const std::exception_ptr& E, TKRXExceptionInfos& Infos) {
  // Resets every field to its default first, so a null exception or a step that fails leaves no
  // values of an earlier report.
  Infos = TKRXExceptionInfos{};
  if (!E) return;
  try {
    // ObjectInfos holds one description at a time. The results are copied out before the sender is
    // described further down.
    ObjectInfos.Describe(ObjectRef::OfException(E));
    Infos.ExceptionObject = E;
    Infos.ExceptionClass = ObjectInfos.ClassName;
    Infos.ExceptionParentClass = ObjectInfos.ParentClassName;
    Infos.ExceptionType = Infos.ExceptionClass + " ( " + Infos.ExceptionParentClass + " )";
    Infos.Message = MessageOf(E);

    uintptr_t address = ExceptionAddressOf(E);
    char text[32];
    // At least eight digits: 0x401A2C becomes "0x00401A2C", and longer addresses are written in
    // full.
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(address));
    Infos.Address = text;
    if (TKRXApplication* application = KRXApplication()) {
      Infos.ApplicationTitle = application->Title;
      // Kept as it stands: on Linux a lower-cased path names another file.
      Infos.ApplicationPath = application->ExeName;
      if (!application->Version.empty()) Infos.ApplicationVersion = application->Version;
    }
    Infos.DateTime = KRXDateTimeText();
    if (TKRXWindows* system = KRXWindows()) {
      Infos.UserName = system->UserName;
      Infos.ComputerName = system->ComputerName;
    }

    WaitForMapFile();
    // Lookup leaves its result in the map's own fields. They must be read before GetCallerLocation
    // at the end, whose walk overwrites them.
    MapFile->Lookup(address);
    Infos.SourceUnit = MapFile->UnitName;
    Infos.SourceLine = MapFile->LineNumber >= 0 ? std::to_string(MapFile->LineNumber) : kKrxNotAvailable;
    const std::string& proc = MapFile->ProcName;
    // Splits at the first dot: "TForm1.Click" gives class "TForm1" and method "Click", while
    // "A.B.C" gives "A" and "B.C".
    if (size_t dot = proc.find('.'); dot != std::string::npos) {
      Infos.MethodClass = proc.substr(0, dot);
      Infos.MethodName = proc.substr(dot + 1);
    } else {
      Infos.MethodClass = kKrxNotAvailable;
      Infos.MethodName = proc;
    }

    if (!Sender.Empty()) {
      ObjectInfos.Describe(Sender);
      Infos.SenderClass = ObjectInfos.ClassChain;
      Infos.SenderName = ObjectInfos.Name;
    } else {
      Infos.SenderClass = kKrxNotAvailable;
      Infos.SenderName = kKrxNotAvailable;
    }
    GetCallerLocation(0, false, Infos.CallStack);
  } catch (...) {
    // The fields after a failing step keep their values.
  }
}

std::string TKRXDebug::ExceptionBlock(const TKRXExceptionInfos& Infos) const {
  const std::string indent(static_cast<size_t>(std::max(Indent, 0)), ' ');
  // 18 is the width of the labels below. With Indent 4 the further lines of a long message start
  // after 22 blanks, under its first line.
  const int continuation = static_cast<int>(indent.size()) + 18;
  std::string message, stack;
  IndentLines(WithCrLf(Infos.Message), 0, continuation, message);
  IndentLines(WithCrLf(Infos.CallStack), 0, continuation, stack);
  const std::pair<const char*, const std::string*> rows[] = {
      {"Typ             : ", &Infos.ExceptionType},
      {"Quelldatei      : ", &Infos.SourceUnit},
      {"Zeile           : ", &Infos.SourceLine},
      {"Klasse          : ", &Infos.MethodClass},
      {"Methode         : ", &Infos.MethodName},
      {"Addresse        : ", &Infos.Address},
      {"Aufrufer Klasse : ", &Infos.SenderClass},
      {"Aufrufer Name   : ", &Infos.SenderName},
      {"Nachricht       : ", &message},
      {"Aufrufstapel    : ", &stack},
  };
  std::string block;
  for (const auto& [label, value] : rows) block += indent + label + *value + "\r\n";
  return block;
}

// Show is the caller's wish, display the answer of BeforeException; the exception is shown only if
// both are true. AfterException runs in either case.
void TKRXDebug::ReportException(ObjectRef Sender, const std::exception_ptr& E, bool Show) {
  bool display = true;
  try {
    TKRXExceptionInfos infos;
    static_cast<IKRXDebug*>(this)->FillExceptionInfos(Sender, E, infos);
    if (TKRXApplication* application = KRXApplication()) {
      application->Log->SetActive(true);
      application->Log->AddLine(kKrxLogExcept, ExceptionBlock(infos));
      // Saved before any hook or dialog runs, so trouble there cannot cost the entry.
      application->Log->Save();
    }
  } catch (...) {
    // The log may miss the entry; the display still happens.
  }

  try {
    if (BeforeException) {
      try {
        BeforeException(Sender, E, display);
      } catch (const std::exception& e) {
        if (Show) LogAndShow(std::string("Fehler in BeforeException:\r\n\r\n") + e.what());
      }
    }
    if (Show && display) DisplayException(Sender, E);
    if (AfterException) {
      try {
        AfterException(Sender, E, display);
      } catch (const std::exception& e) {
        if (Show) LogAndShow(std::string("Fehler in AfterException:\r\n\r\n") + e.what());
      }
    }
  } catch (const EAbort&) {
    // The silent abort (the error box while the application is destroyed
    // raises it) ends the report without another message.
  } catch (const std::exception& e) {
    LogAndShow(TwiceMessage("Fehler beim Bearbeiten der Exception: ", e.what()));
  }
}

void TKRXDebug::DisplayException(ObjectRef Sender, const std::exception_ptr& E) {
  // HandleException lets descendants of EAbort through to the report, so they are logged but stop
  // here without a message.
  if (IsAbort(E)) return;
  if (OnException) {
    try {
      OnException(Sender, E);
    } catch (const std::exception& e) {
      LogAndShow(std::string("Fehler in OnException:\r\n\r\n") + e.what());
    }
  }
  if (KRXUserInterface().ApplicationTerminating()) ErrorBox(MessageOf(E));
  try {
    // A callback set here replaces the standard dialog, whereas OnException above runs in addition
    // to it.
    if (OnShowException) {
      OnShowException(Sender, E);
    } else {
      KRXUserInterface().ShowExceptionDialog(Sender, E);
    }
  } catch (const std::exception& e) {
    LogAndShow(TwiceMessage("Fehler beim Anzeigen der Exception:", e.what()));
  }
}

void TKRXDebug::Enter(uint8_t Mode, bool Show) {
  try {
    TCallProcInfo info;
    // Frame 0 is GetCallerLocation and frame 1 this routine, so 2 is the procedure that called
    // Enter. The count relies on neither being inlined.
    GetCallerLocation(2, true, info.Location);
    info.Mode = Mode;
    info.Show = Show;
    CallProcs.push_back(std::move(info));
    Indent += 2;
  } catch (...) {
  }
}

void TKRXDebug::EnterWithParams(const std::vector<TVarRec>& Params, uint8_t Mode, bool Show) {
  try {
    TCallProcInfo info;
    // Asked for directly and not by way of Enter, where the extra call would make frame 2 this
    // routine.
    GetCallerLocation(2, true, info.Location);
    if (!Params.empty()) {
      info.Location += " ( ";
      for (size_t i = 0; i < Params.size(); ++i) info.Location += (i ? " , " : "") + FormatValue(Params[i]);
      info.Location += " )";
    }
    info.Mode = Mode;
    info.Show = Show;
    CallProcs.push_back(std::move(info));
    Indent += 2;
  } catch (...) {
  }
}

void TKRXDebug::Leave() {
  try {
    // A surplus call changes neither the stack nor the indentation.
    if (CallProcs.empty()) return;
    CallProcs.pop_back();
    Indent = std::max(Indent - 2, 0);
  } catch (...) {
  }
}

// Must be called inside a catch block, where current_exception finds the exception being handled.
bool TKRXDebug::HandleException() {
  std::exception_ptr e = std::current_exception();
  std::string abortMessage;
  if (e && IsExactlyAbort(e, abortMessage)) {
    Leave();
    // An exact abort travels on with its message, unlogged, after this level's entry has been
    // removed.
    throw EAbort(abortMessage);
  }
  // Outside any guarded procedure the exception is logged without display, and the caller is told
  // to raise it again.
  if (CallProcs.empty()) {
    ReportException(ObjectRef(this), e, false);
    return true;
  }
  // A copy, because Leave removes the entry before its Mode is used. Leaving first also means that
  // an outer HandleException finds its own entry on top.
  TCallProcInfo entry = CallProcs.back();
  ReportException(ObjectRef(this), e, entry.Show);
  Leave();
  switch (entry.Mode) {
    case 0:
      return false;
    case 2:
      // The outer levels see an exact abort and pass it on silently, so the fault is reported only
      // once.
      throw EAbort("");
    default:
      return true;
  }
}

}  // namespace vindral
