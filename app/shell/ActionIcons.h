#pragma once
// Which standard (freedesktop) icon each command and tool of the main
// window shows. The pictures come from the icon theme: the program names no
// pictures of its own, so one table says which standard name stands for
// which command.

#include <QAction>
#include <QIcon>
#include <vector>

namespace vindral {

class TVindral_Main;

struct TActionIconEntry {
  QAction* TVindral_Main::*Action;
  const char* IconName;
};

struct TToolIconEntry {
  int Tool;
  const char* IconName;
};

const std::vector<TActionIconEntry>& ActionIconTable();
const std::vector<TToolIconEntry>& ToolIconTable();

// The picture of a theme name; a name the theme lacks gives a null icon.
QIcon StandardIcon(const char* IconName);

// Gives every command and tool of Main its picture; called once the
// actions exist.
void ApplyActionIcons(TVindral_Main& Main);

// The picture of selection store button Number (1 … 10): the slot's frame,
// filled when it holds a mask, with its number in it.
QIcon StoreButtonIcon(int Number, bool Filled);

}  // namespace vindral
