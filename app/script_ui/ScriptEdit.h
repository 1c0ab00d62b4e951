#pragma once
// TScriptEdit: the window for writing image scripts: the source with its
// colouring, the list of compiler messages that marks the faulty line, and
// the file commands. It compiles and runs nothing itself: the run routine
// loads the script into it, compiles its text and fills its messages.

#include <QMainWindow>
#include <string>

class QAction;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QSplitter;
class QToolBar;

namespace vindral {

class TScriptHighlighter;
class TvsMsg;

class TScriptEdit : public QMainWindow {
  Q_OBJECT

 public:
  explicit TScriptEdit(QWidget* Owner = nullptr);
  ~TScriptEdit() override;

  void SetFileType(const std::string& Ext, const std::string& Description);
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& FileName);
  bool Modified() const { return FModified; }
  void SetModified(bool Value);
  // True when the text may be dropped: unmodified, saved, or answered No.
  bool QuerySave();
  // The first message with a message object is marked, the editor shown.
  void ShowMessages();
  void HighlightMessage(const TvsMsg* Msg);
  const TvsMsg* HighlightedMessage() const { return FHighlighted; }
  // Forgets the marked message, and takes its mark off the text (which
  // stays as it is).
  void ForgetHighlightedMessage();
  // Recolours the whole text (and so removes a message's mark).
  void Colorize();
  // The lines of the source, joined by "\n".
  QString Text() const;
  // Replaces the text; the modified state is left to the caller.
  void SetText(const QString& Text);
  // Reads FileName into the source; False (text unchanged) when unreadable.
  bool LoadFromFile(const std::string& FileName);
  void ClearMessages();
  // One entry of the message list; Msg may be null for a plain line.
  void AddMessage(const QString& Text, const TvsMsg* Msg);
  bool Closing() const { return FClosing; }
  void SetClosing(bool Value) { FClosing = Value; }

  // The commands.
  void FileNew();
  void FileOpen();
  void FileSave();
  void FileSaveAs();

  QToolBar* ToolBar;
  QPlainTextEdit* Source;
  QSplitter* Splitter1;
  QListWidget* Msgs;
  QAction *actFileNew, *actFileOpen, *actFileSave, *actFileSaveAs, *actFilePrint, *actEditCut, *actEditCopy,
      *actEditPaste;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void SourceChange();
  void MsgsClick(QListWidgetItem* Item);
  bool WriteTo(const std::string& FileName);
  void ShowMark(const TvsMsg* Msg);
  // The message list and its splitter are shown exactly when it has entries.
  void ShowMessageList();

  TScriptHighlighter* FHighlighter;
  std::string FFileName, FExt, FFilter;
  bool FModified = false;
  bool FWindows1252 = false, FCrLf = false;
  bool FChangeAttached = true;
  const TvsMsg* FHighlighted = nullptr;
  bool FClosing = false;
};

}  // namespace vindral
