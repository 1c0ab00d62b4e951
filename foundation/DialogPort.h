#pragma once
// Simple modal dialogs (a message, a question, a line of input) for code
// below the windowing layer: the foundation declares the port, the
// foundation's controls realise it with Qt, and without them (console tools)
// the texts go to standard error, questions answer No and input keeps its
// default.

#include <string>

namespace vindral {

enum class TDialogKind { Message, Error, Information, Question, OkCancel };

class TDialogPort {
 public:
  virtual ~TDialogPort() = default;
  // Shows Text (UTF-8) with Caption; for Question and OkCancel true when Yes
  // or OK was chosen, false for any other way of closing. Message has only an
  // OK button; the others show the icon of their kind.
  virtual bool Show(TDialogKind AKind, const std::string& ACaption, const std::string& AText) = 0;
  // An input line preset to Value; true and the edited text after OK, false
  // with Value unchanged after Cancel or closing.
  virtual bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value) = 0;
};

// The port in use: the one installed last, else the console port.
TDialogPort& DialogPort();
// Installs a port (none restores the console port); the caller keeps it alive.
void SetDialogPort(TDialogPort* APort);

}  // namespace vindral
