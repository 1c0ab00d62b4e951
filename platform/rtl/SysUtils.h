#pragma once
// The run-time library's base object and exception classes. Failures that the
// libraries raise are these exceptions with a message text; the exception
// handler of the foundation logs them by class name and message.

#include <stdexcept>
#include <string>

namespace vindral {

class TObject {
 public:
  virtual ~TObject() = default;
  virtual std::string ClassName() const { return "TObject"; }
};

class Exception : public std::runtime_error, public TObject {
 public:
  explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
  std::string Message() const { return what(); }
  std::string ClassName() const override { return "Exception"; }
};

#define VINDRAL_EXCEPTION_CLASS(Name, Base)                  \
  class Name : public Base {                                 \
   public:                                                   \
    using Base::Base;                                        \
    std::string ClassName() const override { return #Name; } \
  };

VINDRAL_EXCEPTION_CLASS(EOutOfMemory, Exception)
VINDRAL_EXCEPTION_CLASS(EInOutError, Exception)
VINDRAL_EXCEPTION_CLASS(EConvertError, Exception)
VINDRAL_EXCEPTION_CLASS(EStreamError, Exception)
VINDRAL_EXCEPTION_CLASS(EReadError, EStreamError)
VINDRAL_EXCEPTION_CLASS(EWriteError, EStreamError)
VINDRAL_EXCEPTION_CLASS(EFCreateError, EStreamError)
VINDRAL_EXCEPTION_CLASS(EFOpenError, EStreamError)
VINDRAL_EXCEPTION_CLASS(EInvalidGraphic, Exception)

#undef VINDRAL_EXCEPTION_CLASS

// The system's message for an errno value, as the run-time library shows it.
std::string SysErrorMessage(int Error);

}  // namespace vindral
