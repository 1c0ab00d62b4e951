/*
 * Reports what ends the program and then lets it end. Installing keeps the debug object in gDebug,
 * hooks the signals in kSignals and sets the terminate handler. A signal is first turned into an
 * exception object, so that it takes the same way as an uncaught exception: ReportException, then
 * a short text on standard error. Both ways share gReporting, which lets one report through in the
 * life of the process; later faults go straight to the end.
 */
#include "foundation/crash/KRX_FatalSignals.h"

#include <dlfcn.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "foundation/crash/KRX_Debug.h"
#include "foundation/crash/KRX_System.h"
#include "foundation/crash/KRX_UserInterface.h"
#include "foundation/crash/SysExceptions.h"

namespace vindral {

namespace {

// The position in this list is also the index into gPrevious, so installing, restoring and
// removing must all walk it in the same order.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

TKRXDebug* gDebug = nullptr;
struct sigaction gPrevious[kSignalCount];
std::terminate_handler gPreviousTerminate = nullptr;
bool gInstalled = false;
// Set by the first fault and never cleared.
std::atomic<bool> gReporting{false};

// The program counter saved when the signal interrupted the thread; 0 on processors without a
// branch here.
uintptr_t FaultingInstruction(void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

bool IsWrite(void* context) {
#if defined(__x86_64__)
  // Bit 1 of the page-fault error code: the access was a write.
  return (static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
  (void)context;
  return false;
#endif
}

// Upper case, padded to 16 digits: 0x401000 becomes "0000000000401000". The buffer has room for
// the 16 digits of a 64-bit value and the closing zero.
std::string Hex(uintptr_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
  return text;
}

// The file name without its folders, such as "libm.so.6" for "/usr/lib/libm.so.6", or "?" when the
// address lies in no loaded module.
std::string ModuleOf(uintptr_t address) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_fname) return "?";
  const char* slash = std::strrchr(info.dli_fname, '/');
  return slash ? slash + 1 : info.dli_fname;
}

// Hands back an exception pointer instead of throwing, as the interrupted code must not be
// unwound. The instruction address goes into the exception object as well.
std::exception_ptr SignalException(int signal, const siginfo_t* info, void* context) {
  const uintptr_t pc = FaultingInstruction(context);
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
      return std::make_exception_ptr(EAccessViolation("Zugriffsverletzung bei Adresse " + Hex(pc) + " in Modul '" +
                                                          ModuleOf(pc) + "'. " +
                                                          (IsWrite(context) ? "Schreiben" : "Lesen") + " von Adresse " +
                                                          Hex(reinterpret_cast<uintptr_t>(info->si_addr)),
                                                      pc));
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV:
          return std::make_exception_ptr(EDivByZero("Division durch Null", pc));
        case FPE_INTOVF:
          return std::make_exception_ptr(EIntOverflow("Integer-Überlauf", pc));
        case FPE_FLTDIV:
          return std::make_exception_ptr(EZeroDivide("Gleitkommadivision durch Null", pc));
        case FPE_FLTOVF:
          return std::make_exception_ptr(EOverflow("Gleitkommaüberlauf", pc));
        case FPE_FLTUND:
          return std::make_exception_ptr(EUnderflow("Gleitkommaunterlauf", pc));
        default:
          return std::make_exception_ptr(EInvalidOp("Ungültige Gleitkommaoperation", pc));
      }
    // Of the installed signals only SIGABRT gets here; a signal added to kSignals would be
    // reported as an abort too unless it gets a case of its own.
    default:
      return std::make_exception_ptr(EExternalException("Das Programm wurde abgebrochen (SIGABRT)", pc));
  }
}

void Restore(int signal) {
  for (size_t i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal) sigaction(signal, &gPrevious[i], nullptr);
}

void SayOnStandardError(const std::exception_ptr& E) {
  TKRXExceptionInfos infos;
  try {
    static_cast<IKRXDebug*>(gDebug)->FillExceptionInfos(nullptr, E, infos);
    std::string text = KRXUserInterface().ApplicationTitle() + ": " + infos.Message + "\n  " + infos.SourceUnit + "(" +
                       infos.SourceLine + ")::" + infos.MethodClass + "." + infos.MethodName + "\n";
    if (TKRXApplication* application = KRXApplication(); application && application->Log->Active())
      text += "  Protokoll: " + application->Log->FileName + "\n";
    // One direct write, with no stdio buffer that the coming end of the program could leave
    // unflushed.
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
  } catch (...) {
  }
}

void FatalSignal(int signal, siginfo_t* info, void* context) {
  // exchange returns the old value, so only the first caller sees false. A fault inside the report
  // itself enters here again, finds true and goes on to the restored handler instead of reporting
  // without end.
  if (!gReporting.exchange(true)) {
    // The report must not keep a broken program alive: should it hang (a
    // fault inside the memory allocator), the alarm ends the program.
    alarm(10);
    try {
      std::exception_ptr e = SignalException(signal, info, context);
      gDebug->ReportException(nullptr, e, false);
      SayOnStandardError(e);
    } catch (...) {
    }
  }
  // End as the signal would have ended the program (core dump included).
  Restore(signal);
  // The signal is blocked while its handler runs, so this one stays pending and is delivered to
  // the restored disposition when the handler returns.
  raise(signal);
}

[[noreturn]] void Terminate() {
  if (!gReporting.exchange(true)) {
    // Null when terminate was called with no exception in flight; then nothing is reported and
    // only the abort follows.
    if (std::exception_ptr e = std::current_exception()) {
      try {
        gDebug->ReportException(nullptr, e, true);
        SayOnStandardError(e);
      } catch (...) {
      }
    }
  }
  // Already reported: the abort that follows is not a second fault.
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

void InstallFatalReporting(TKRXDebug* Debug) {
  gDebug = Debug;
  // A further call only exchanges the debug object. Registering twice would store our own handlers
  // in gPrevious, and Restore would then lead back into FatalSignal. The pointer is not owned and
  // must stay valid while the handlers are installed.
  if (gInstalled) return;
  gInstalled = true;
  // A stack of its own, so that even a stack overflow can be reported.
  static char alternateStack[256 * 1024];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  // Holds for the calling thread only, as each thread has its own alternate stack setting.
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = &FatalSignal;
  // SA_SIGINFO selects the handler form with three arguments, which supplies the fault address and
  // the saved registers; SA_ONSTACK makes it run on the stack set above.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
  gPreviousTerminate = std::set_terminate(&Terminate);
}

void RemoveFatalReporting() {
  if (!gInstalled) return;
  gInstalled = false;
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
  std::set_terminate(gPreviousTerminate);
}

}  // namespace vindral
