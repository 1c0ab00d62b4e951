#pragma once
// Simple modal dialogs (a message, a question, a line of input) for code
// below the windowing layer: the foundation declares the port, the
// foundation's controls realise it with Qt, and without them (console tools)
// the texts go to standard error, questions answer No and input keeps its
// default.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vindral {

enum class TDialogKind { Message, Error, Information, Question, OkCancel };

struct TFileDialogOptions {
  bool Save = false;
  bool Multi = false;
  bool OverwritePrompt = false;
  bool FileMustExist = false;
  std::string FileName, InitialDir, Title, DefaultExt;
  // "Text|*.ext;*.ext2|Text|*.*", FilterIndex counting from 1.
  std::string Filter;
  int FilterIndex = 1;
};

enum class TValueKind { Float, Integer, Text };

struct TSelectionOptions {
  bool Multi = false;
  bool MustSelect = false;
};

struct TValueDialogOptions {
  TValueKind Kind = TValueKind::Text;
  std::string Title;
  bool Limits = false;
  double MinValue = 0, MaxValue = 0;
  int Precision = 15, Decimals = 2;
  int MaxLength = 0;  // 0: no limit
  int EditWidth = 150;
};

struct TDialogValue {
  double Float = 0;
  int32_t Integer = 0;
  std::string Text;
};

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

  // The dialogs of the script libraries. Without a window system they answer
  // as the user who cancels: False, the negative button, nothing chosen.

  // A message box of Windows style bits AType (buttons 0..5 in the low
  // nibble, icon bits $10..$40, default button $100..$300); the code of the
  // button chosen (IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5,
  // IDYES 6, IDNO 7).
  virtual int MessageBox(const std::string& AText, const std::string& ACaption, int AType);
  // An open or save dialog; true and the chosen names after OK.
  virtual bool FileDialog(const TFileDialogOptions& AOptions, std::vector<std::string>& Files);
  // A folder chooser starting at ARoot (the home folder when empty).
  virtual bool SelectDirectory(const std::string& ACaption, const std::string& ARoot, std::string& Directory);
  // A value in one edit line; true and the edited value after OK.
  virtual bool ValueDialog(const TValueDialogOptions& AOptions, TDialogValue& Value);
  // A list of lines to choose one (or, with Multi, any number) from;
  // Selected holds the lines selected first and, after OK, those chosen in
  // ascending order. MustSelect keeps the dialog open until one is chosen.
  virtual bool SelectionDialog(const std::string& ATitle, const std::vector<std::string>& Lines,
                               const TSelectionOptions& AOptions, std::vector<int>& Selected);
  // The clipboard's text: false when it holds none. Without a window system
  // the clipboard is the program's own.
  virtual bool ClipboardText(std::string& Text);
  virtual void SetClipboardText(const std::string& Text);

 private:
  std::optional<std::string> FOwnClipboard;
};

// The port in use: the one installed last, else the console port.
TDialogPort& DialogPort();
// Installs a port (none restores the console port); the caller keeps it alive.
void SetDialogPort(TDialogPort* APort);

}  // namespace vindral
