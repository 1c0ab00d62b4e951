#pragma once
// The application-wide exception handler. Every exception that escapes event
// handling, that the program's own catch blocks hand on, that ends the
// program uncaught, and every fatal signal (access violation, division by
// zero, abort) is written to the error log with the unit, line and
// procedure of the fault, and shown in the exception dialog.
//
// The rest of the program reaches the handler only through the interface
// that GetKRXDebugInterface returns. The calling pattern of a catch block:
//
//   try { ... } catch (...) {
//     if (GetKRXDebugInterface()->HandleException()) throw;
//   }
//
// Programs with windows use VindralApplication (foundation/controls), which
// turns the hook on and catches what escapes Qt's event handlers.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/crash/KRX_Global.h"
#include "foundation/crash/KRX_MapFile.h"
#include "foundation/crash/KRX_MapLoad.h"

namespace vindral {

struct TKRXExceptionInfos {
  std::exception_ptr ExceptionObject;
  std::string ExceptionClass = kKrxUnknown;
  std::string ExceptionParentClass = kKrxUnknown;
  std::string ExceptionType = kKrxUnknown;  // "EConvertError ( Exception )"
  std::string Message = kKrxUnknown;
  std::string Address = kKrxUnknown;  // "0x" and the address in upper-case hexadecimal
  std::string ApplicationTitle = kKrxUnknown;
  std::string ApplicationPath = kKrxUnknown;
  std::string ApplicationVersion = kKrxUnknown;
  std::string DateTime = kKrxUnknown;
  std::string UserName = kKrxUnknown;
  std::string ComputerName = kKrxUnknown;
  std::string SourceUnit = kKrxUnknown;
  std::string SourceLine = kKrxUnknown;
  std::string MethodClass = kKrxUnknown;
  std::string MethodName = kKrxUnknown;
  std::string SenderClass = kKrxUnknown;
  std::string SenderName = kKrxUnknown;
  std::string CallStack = kKrxUnknown;
};

using TKRXExceptionEvent = std::function<void(ObjectRef Sender, const std::exception_ptr& E)>;
using TKRXBeforeExceptionEvent = std::function<void(ObjectRef Sender, const std::exception_ptr& E, bool& Show)>;
using TKRXAfterExceptionEvent = std::function<void(ObjectRef Sender, const std::exception_ptr& E, bool Show)>;

// An entry of the guarded-procedure stack: how HandleException resolves an
// exception while it is the innermost one (Mode 0: handled, the result is
// False; 1: raise again, True; 2: a new silent abort with an empty message).
struct TCallProcInfo {
  std::string Location;
  uint8_t Mode = 0;
  bool Show = false;
};

class IKRXDebug {
 public:
  virtual TKRXMapFile& GetMapFile() = 0;
  // The call stack from frame Skip outward (frame 0 is this routine): one
  // line per frame, "Unit(Line)::Procedure" or "Unit::Procedure".
  virtual void GetCallerLocation(int Skip, bool OnlyOne, std::string& Text) = 0;
  virtual bool GetActive() = 0;
  virtual void SetActive(bool Value) = 0;
  virtual void SetOnShowException(TKRXExceptionEvent Callback) = 0;
  virtual TKRXExceptionEvent GetOnShowException() = 0;
  virtual void SetBeforeException(TKRXBeforeExceptionEvent Callback) = 0;
  virtual TKRXBeforeExceptionEvent GetBeforeException() = 0;
  virtual void SetOnException(TKRXExceptionEvent Callback) = 0;
  virtual TKRXExceptionEvent GetOnException() = 0;
  virtual void SetAfterException(TKRXAfterExceptionEvent Callback) = 0;
  virtual TKRXAfterExceptionEvent GetAfterException() = 0;
  virtual void FillExceptionInfos(ObjectRef Sender, const std::exception_ptr& E, TKRXExceptionInfos& Infos) = 0;
  virtual void ReportException(ObjectRef Sender, const std::exception_ptr& E, bool Show) = 0;
  virtual void Enter(uint8_t Mode, bool Show) = 0;
  virtual void EnterWithParams(const std::vector<TVarRec>& Params, uint8_t Mode, bool Show) = 0;
  virtual void Leave() = 0;
  // Inside a catch block: logs the exception being handled and tells the
  // caller whether to raise it again.
  virtual bool HandleException() = 0;

 protected:
  // The interface does not own the handler, which lives until the end.
  ~IKRXDebug() = default;
};

// The handler, created on the first call together with the system snapshot,
// the application information and the log; the hook is then switched as the
// command line says ("/KRXDEBUG", "/KRXNODEBUG"; off by default).
IKRXDebug* GetKRXDebugInterface();

// The application-level exception event: what an exception escaping event
// handling is handed to (Qt's notify in VindralApplication calls
// ApplicationHandleException). The handler installs itself here while on.
TKRXExceptionEvent& ApplicationOnException();
// Hands an escaped exception to the event; without one, a silent abort is
// ignored and any other exception's message is shown.
void ApplicationHandleException(ObjectRef Sender, const std::exception_ptr& E);

// The hook default of the switches: "/KRXDEBUG" wins over "/KRXNODEBUG".
bool KRXHookDefaultFromParams(const std::vector<std::string>& UpperParams, bool Current);

class TKRXDebug final : public IKRXDebug {
 public:
  TKRXDebug();
  // Never called for the program's own handler, which lives to the end.
  ~TKRXDebug();

  TKRXMapFile& GetMapFile() override {
    WaitForMapFile();
    return *MapFile;
  }
  [[gnu::noinline]] void GetCallerLocation(int Skip, bool OnlyOne, std::string& Text) override;
  bool GetActive() override { return Active; }
  void SetActive(bool Value) override;
  void SetOnShowException(TKRXExceptionEvent Callback) override { OnShowException = std::move(Callback); }
  TKRXExceptionEvent GetOnShowException() override { return OnShowException; }
  void SetBeforeException(TKRXBeforeExceptionEvent Callback) override { BeforeException = std::move(Callback); }
  TKRXBeforeExceptionEvent GetBeforeException() override { return BeforeException; }
  void SetOnException(TKRXExceptionEvent Callback) override { OnException = std::move(Callback); }
  TKRXExceptionEvent GetOnException() override { return OnException; }
  void SetAfterException(TKRXAfterExceptionEvent Callback) override { AfterException = std::move(Callback); }
  TKRXAfterExceptionEvent GetAfterException() override { return AfterException; }
  void FillExceptionInfos(ObjectRef Sender, const std::exception_ptr& E, TKRXExceptionInfos& Infos) override;
  void ReportException(ObjectRef Sender, const std::exception_ptr& E, bool Show) override;
  [[gnu::noinline]] void Enter(uint8_t Mode, bool Show) override;
  [[gnu::noinline]] void EnterWithParams(const std::vector<TVarRec>& Params, uint8_t Mode, bool Show) override;
  void Leave() override;
  bool HandleException() override;

  // The installed application-level handler.
  void ApplicationException(ObjectRef Sender, const std::exception_ptr& E);
  void DisplayException(ObjectRef Sender, const std::exception_ptr& E);
  // The ten lines of an exception block, as the log receives them.
  std::string ExceptionBlock(const TKRXExceptionInfos& Infos) const;

  TKRXExceptionEvent PreviousOnException;
  TKRXObjectInfos ObjectInfos;
  std::vector<TCallProcInfo> CallProcs;
  int32_t Indent = 0;
  std::unique_ptr<TKRXMapFile> MapFile;
  // The debug information is read beside the start-up (it takes long); the
  // first lookup waits for it. A map put in MapFile meanwhile is kept.
  void WaitForMapFile();
  void StartMapLoader();
  std::function<void()> MapLoad;
  bool MapLoadStarted = false;
  std::thread MapLoader;
  std::unique_ptr<TKRXMapFile> LoadedMap;
  TKRXMapFile* PlaceholderMap = nullptr;
  std::mutex MapMutex;
  bool Active = false;
  TKRXExceptionEvent OnShowException;
  TKRXBeforeExceptionEvent BeforeException;
  TKRXExceptionEvent OnException;
  TKRXAfterExceptionEvent AfterException;
};

}  // namespace vindral
