#pragma once
// TPxEdit: the single-line editor the object layer lays over a text object
// while its text is edited in place. Its text stays in Windows-1252: a
// character that code page cannot hold is refused with a beep.

#include <QLineEdit>
#include <functional>
#include <string>

namespace vindral {

class TPxEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TPxEdit(QWidget* Parent = nullptr);

  // The text as Windows-1252 bytes, and set from them.
  std::string AnsiText() const;
  void SetAnsiText(const std::string& Text);

  // Before the edit box acts on a key; Key 0 consumes it.
  std::function<void(int& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;

 protected:
  bool event(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
};

// True when every character of Text has a Windows-1252 byte.
bool FitsWindows1252(const QString& Text);
QString FromWindows1252(const std::string& Bytes);
std::string ToWindows1252(const QString& Text);

}  // namespace vindral
