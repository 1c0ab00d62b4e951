/*
 * Holds the program's one service table and one hook set, each built on first use.
 */
#include "app/shell/ShellServices.h"

#include "app/shell/CommandHooks.h"

namespace vindral {

TShellServices& ShellServices() {
  static TShellServices S;
  return S;
}

TCommandHooks& CommandHooks() {
  static TCommandHooks H;
  return H;
}

}  // namespace vindral
