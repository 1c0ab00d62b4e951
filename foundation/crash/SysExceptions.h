#pragma once
// Exception classes of the run-time library that the exception handler
// treats specially: the silent abort, system-call errors, and the faults
// that the processor reports (access violations, division by zero, ...),
// which reach the handler as exceptions carrying the faulting address.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vindral {

// The silent exception: it stops the code that raised it without any
// message; the application-level hook neither logs nor shows it.
class EAbort : public std::runtime_error {
 public:
  EAbort();  // "Operation abgebrochen"
  explicit EAbort(const std::string& message) : std::runtime_error(message) {}
};

// Raises a new silent abort.
[[noreturn]] void Abort();

// A failed system call, with the system's error code.
class EOSError : public std::runtime_error {
 public:
  EOSError(int errorCode, const std::string& message) : std::runtime_error(message), ErrorCode(errorCode) {}
  int ErrorCode;
};

// "Systemfehler. Code: 13." CR LF and the system's text for the code.
[[noreturn]] void RaiseLastOSError(int errorCode);

// Faults reported by the processor, raised by the fatal-signal reporting.
class EExternal : public std::runtime_error {
 public:
  EExternal(const std::string& message, uintptr_t address) : std::runtime_error(message), ExceptionAddress(address) {}
  uintptr_t ExceptionAddress;
};

#define VINDRAL_EXTERNAL_CLASS(Name, Base) \
  class Name : public Base {               \
   public:                                 \
    using Base::Base;                      \
  };
VINDRAL_EXTERNAL_CLASS(EAccessViolation, EExternal)
VINDRAL_EXTERNAL_CLASS(EExternalException, EExternal)
VINDRAL_EXTERNAL_CLASS(EIntError, EExternal)
VINDRAL_EXTERNAL_CLASS(EDivByZero, EIntError)
VINDRAL_EXTERNAL_CLASS(EIntOverflow, EIntError)
VINDRAL_EXTERNAL_CLASS(EMathError, EExternal)
VINDRAL_EXTERNAL_CLASS(EInvalidOp, EMathError)
VINDRAL_EXTERNAL_CLASS(EZeroDivide, EMathError)
VINDRAL_EXTERNAL_CLASS(EOverflow, EMathError)
VINDRAL_EXTERNAL_CLASS(EUnderflow, EMathError)
#undef VINDRAL_EXTERNAL_CLASS

}  // namespace vindral
