#pragma once
// Where each exception was raised. Every throw of the program passes the
// C++ run time's throw routine, which records the address of the throwing
// code for the thrown object, so the exception handler can name the unit and
// line that raised an exception it is handed later.

#include <cstdint>
#include <exception>

namespace vindral {

// The address of the code that raised the exception (inside the throwing
// call), 0 when unknown. Faults raised from signals carry their own address.
uintptr_t ExceptionAddressOf(const std::exception_ptr& E);

}  // namespace vindral
