// vsrun: compiles a script file, lists the compiler's messages, runs the
// main block (or one script function) and writes what the script prints.
// Scripts see the units "Strings", "Classes" and "COM" besides the built-in
// functions; dialogs write to standard error.

#include "script/engine/vsRun.h"

int main(int argc, char** argv) {
  return vindral::vsRunMain(argc, argv);
}
