#pragma once
// Reporting of what ends the program: an exception that no catch block
// takes (the terminate handler) and the fatal signals SIGSEGV, SIGBUS,
// SIGFPE and SIGABRT. Each is written to the log as an exception block with
// the faulting location; then the program ends as it would have.

namespace vindral {

class TKRXDebug;

void InstallFatalReporting(TKRXDebug* Debug);
void RemoveFatalReporting();

}  // namespace vindral
