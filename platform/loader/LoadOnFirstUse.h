#pragma once

// A shared library that a program loads when one of its functions is first
// called instead of at start. The program's link defines a small entry for
// every function of the library (written by LoadOnFirstUse.cmake); each
// entry jumps through its slot, which first leads to the resolver below and
// from then on to the library's own function.

namespace vindral {

struct TLoadOnFirstUse {
  const char* SoName;        // as the dynamic loader would look for it
  const char* const* Names;  // the library's functions, in slot order
  void** Slots;
  void* Handle;  // set once the library is loaded
};

}  // namespace vindral

// Loads the library once, looks up the function of slot Index, stores it in
// the slot and returns it. A library or function that cannot be found ends
// the program with the dynamic loader's message and exit code, as a start
// without the library always did.
extern "C" void* VindralResolveOnFirstUse(vindral::TLoadOnFirstUse* Library, unsigned long Index);
