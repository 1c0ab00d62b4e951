#include "app/shell/ShellServices.h"

namespace vindral {

TShellServices& ShellServices() {
  static TShellServices S;
  return S;
}

}  // namespace vindral
