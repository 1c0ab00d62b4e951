#pragma once
// Events that Qt delivers (a click, a timer, a focus change) call into the
// script from inside Qt's event handling, which an exception must not
// cross. An error there is shown to the user, as the windowing library's
// application object shows an exception of an event handler, and the
// program goes on.

#include <functional>
#include <string>

namespace vindral::vcl {

// Runs AEvent; an exception it raises goes to the error reporter.
void RunGuarded(const std::function<void()>& AEvent);
// Replaces the reporter (by default an error message box with the caption
// "Fehler", through the dialog port); an empty one restores the default.
void SetEventErrorReporter(std::function<void(const std::string& AMessage)> AReporter);

}  // namespace vindral::vcl
