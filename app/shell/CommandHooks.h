#pragma once
// What the menu commands need of the tool panel: handing a tool to every
// document. The main window fills it when it makes its tool actions; without
// it the commands that choose a tool ("Weißpunkt setzen", "Schwarzpunkt
// setzen", and the rectangle tool after "Auswahl anpassen") leave the tool
// as it is.

#include <functional>

namespace vindral {

struct TCommandHooks {
  std::function<void(int Tool)> SelectTool;
};

TCommandHooks& CommandHooks();

}  // namespace vindral
