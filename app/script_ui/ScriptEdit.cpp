/*
 * Runs the script editor window: a source view above a message list, with commands that load and
 * save the text. User edits arrive through textChanged, go to SourceChange and end in SetModified,
 * which QuerySave consults before a command drops the text. Code that changes the text, its
 * colours or its modified flag itself clears FChangeAttached for that time and then restores the
 * former value, so such calls can be nested. Loading records the file's encoding and line ends,
 * and WriteTo uses them again. Message objects are referenced by pointer and never owned here.
 */
#include "app/script_ui/ScriptEdit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QToolBar>
#include <fstream>
#include <iterator>

#include "app/script_ui/ScriptBox.h"
#include "app/script_ui/ScriptEditRules.h"
#include "app/script_ui/ScriptHighlighter.h"

namespace vindral {

namespace {

// Reverses AddMessage: the pointer is stored in the item as a quintptr and must be read back as
// that type. Null comes out for no item and for a plain line.
const TvsMsg* ItemMessage(const QListWidgetItem* Item) {
  return Item ? reinterpret_cast<const TvsMsg*>(Item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

// A file dialog of the editor, started on the current file name.
std::string AskFileName(QWidget* Owner, bool Save, const QString& Title, const std::string& Ext,
                        const std::string& Filter, const std::string& Current) {
  QFileDialog Dialog(Owner, Title);
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  Dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!Filter.empty()) Dialog.setNameFilters({QString::fromStdString(Filter)});
  // The suffix is added to a typed name that has none.
  if (!Ext.empty()) Dialog.setDefaultSuffix(QString::fromStdString(Ext));
  if (!Current.empty()) Dialog.selectFile(QString::fromStdString(Current));
  // An empty string means that the user cancelled; callers then leave everything as it is.
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
  return Dialog.selectedFiles().front().toStdString();
}

}  // namespace

TScriptEdit::TScriptEdit(QWidget* Owner) : QMainWindow(Owner, Qt::Window) {
  setObjectName(QStringLiteral("ScriptEdit"));
  setWindowTitle(QStringLiteral("Script Editor"));
  resize(640, 480);

  auto Make = [this](const QString& Caption, const char* Name, const QKeySequence& Key) {
    auto* A = new QAction(Caption, this);
    A->setObjectName(QString::fromLatin1(Name));
    if (!Key.isEmpty()) A->setShortcut(Key);
    return A;
  };
  QStyle* S = style();
  actFileNew = Make(QStringLiteral("&Neu"), "actFileNew", QKeySequence(Qt::CTRL | Qt::Key_N));
  actFileNew->setIcon(S->standardIcon(QStyle::SP_FileIcon));
  actFileOpen = Make(QStringLiteral("Ö&ffnen..."), "actFileOpen", QKeySequence(Qt::CTRL | Qt::Key_O));
  actFileOpen->setIcon(S->standardIcon(QStyle::SP_DialogOpenButton));
  actFileSave = Make(QStringLiteral("&Speichern"), "actFileSave", QKeySequence(Qt::CTRL | Qt::Key_S));
  actFileSave->setIcon(S->standardIcon(QStyle::SP_DialogSaveButton));
  actFileSaveAs = Make(QStringLiteral("Speichern &unter..."), "actFileSaveAs", QKeySequence(Qt::Key_F12));
  actFilePrint = Make(QStringLiteral("&Drucken..."), "actFilePrint", QKeySequence(Qt::CTRL | Qt::Key_P));
  // The theme may lack a printer icon; the style's icon stands in then.
  actFilePrint->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), S->standardIcon(QStyle::SP_ComputerIcon)));
  // Cut, copy and paste work through the source view's own keys; the
  // menu entries and printing stay greyed out.
  actEditCut = Make(QStringLiteral("&Ausschneiden"), "actEditCut", {});
  actEditCopy = Make(QStringLiteral("&Kopieren"), "actEditCopy", {});
  actEditPaste = Make(QStringLiteral("&Einfügen"), "actEditPaste", {});
  for (QAction* A : {actFilePrint, actEditCut, actEditCopy, actEditPaste}) A->setEnabled(false);
  actEditCut->setShortcutVisibleInContextMenu(true);
  // The shortcuts are shown in the menu only: the source view handles the keys.
  actEditCut->setText(actEditCut->text() + QStringLiteral("\tCtrl+X"));
  actEditCopy->setText(actEditCopy->text() + QStringLiteral("\tCtrl+C"));
  actEditPaste->setText(actEditPaste->text() + QStringLiteral("\tCtrl+V"));
  connect(actFileNew, &QAction::triggered, this, [this] { FileNew(); });
  connect(actFileOpen, &QAction::triggered, this, [this] { FileOpen(); });
  connect(actFileSave, &QAction::triggered, this, [this] { FileSave(); });
  connect(actFileSaveAs, &QAction::triggered, this, [this] { FileSaveAs(); });

  QMenu* File = menuBar()->addMenu(QStringLiteral("&Datei"));
  File->addActions({actFileNew, actFileOpen, actFileSave, actFileSaveAs});
  File->addSeparator();
  File->addAction(actFilePrint);
  QMenu* Edit = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
  Edit->addActions({actEditCut, actEditCopy, actEditPaste});

  ToolBar = addToolBar(QStringLiteral("ToolBar"));
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setMovable(false);
  ToolBar->addActions({actFileNew, actFileOpen, actFileSave});
  ToolBar->addSeparator();
  ToolBar->addAction(actFilePrint);

  // Created without a parent: adding it to the splitter below hands over the ownership.
  Source = new QPlainTextEdit;
  Source->setObjectName(QStringLiteral("Source"));
  Source->setLineWrapMode(QPlainTextEdit::NoWrap);
  Source->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Source->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont Mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Source->setFont(Mono);
  // The selection (the marked character) stays visible without the focus.
  QPalette P = Source->palette();
  P.setColor(QPalette::Inactive, QPalette::Highlight, P.color(QPalette::Active, QPalette::Highlight));
  P.setColor(QPalette::Inactive, QPalette::HighlightedText, P.color(QPalette::Active, QPalette::HighlightedText));
  Source->setPalette(P);
  FHighlighter = new TScriptHighlighter(Source->document());

  Msgs = new QListWidget;
  Msgs->setObjectName(QStringLiteral("Msgs"));
  Splitter1 = new QSplitter(Qt::Vertical);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->addWidget(Source);
  Splitter1->addWidget(Msgs);
  // When the window grows, the source gets the extra height and the list keeps its own.
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  Splitter1->setChildrenCollapsible(false);
  Msgs->setMinimumHeight(40);
  // Hidden explicitly, since ShowMessageList recognises the first showing by this state.
  Msgs->hide();
  setCentralWidget(Splitter1);

  connect(Source, &QPlainTextEdit::textChanged, this, [this] {
    // textChanged also comes when the program sets the text or its formats; the flag keeps those
    // from counting as edits.
    if (FChangeAttached) SourceChange();
  });
  connect(Msgs, &QListWidget::itemClicked, this, [this](QListWidgetItem* I) { MsgsClick(I); });
  connect(Msgs, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* I) { MsgsClick(I); });
}

TScriptEdit::~TScriptEdit() = default;

// Prepares the file dialogs: "txt" and "Text" give the filter "Text (*.txt)" and the default
// suffix "txt".
void TScriptEdit::SetFileType(const std::string& Ext, const std::string& Description) {
  FExt = Ext;
  FFilter = Description + " (*." + Ext + ")";
}

void TScriptEdit::SetFileName(const std::string& FileName) {
  // An unchanged name returns early and leaves the title alone, which is why FileNew sets the
  // title itself.
  if (FileName == FFileName) return;
  FFileName = FileName;
  setWindowTitle(ScriptEditCaption(FileName));
}

// Keeps three things in step: FModified, the document's own flag and the save action. SourceChange
// reads the document's flag back, so setting FModified alone would be undone by the next edit.
void TScriptEdit::SetModified(bool Value) {
  if (Value == FModified) return;
  FModified = Value;
  const bool Attached = FChangeAttached;
  FChangeAttached = false;
  Source->document()->setModified(Value);
  FChangeAttached = Attached;
  actFileSave->setEnabled(Value);
}

bool TScriptEdit::QuerySave() {
  if (!FModified) return true;
  switch (ScriptQuestionBox(this, "Script wurde geändert. Speichern?",
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
      FileSave();
      // FileSave returns nothing, so the flag tells the outcome: a cancelled dialog or a failed
      // write leaves FModified set, and the text must not be dropped.
      return !FModified;
    case QMessageBox::No:
      return true;
    default:
      return false;
  }
}

void TScriptEdit::ShowMessages() {
  // Plain lines carry no message object and are passed over; the loop stops at the first entry
  // that has one.
  for (int I = 0; I < Msgs->count(); ++I)
    if (const TvsMsg* M = ItemMessage(Msgs->item(I))) {
      Msgs->setCurrentRow(I);
      HighlightMessage(M);
      break;
    }
  // A window already on the screen stays where the user put it.
  if (!isVisible()) CenterOnOwner(this, parentWidget());
  show();
  // show sends no show event to a window that is already visible, so the list is brought up to
  // date here as well.
  ShowMessageList();
  raise();
  activateWindow();
  Source->viewport()->update();
}

// Moves the mark from the old message to Msg. The pointer is kept and handed to MessageMark on the
// next call, so ForgetHighlightedMessage must be called before the message object is destroyed.
void TScriptEdit::HighlightMessage(const TvsMsg* Msg) {
  const bool Attached = FChangeAttached;
  FChangeAttached = false;
  // Remembered and put back at the end, so that marking a line does not make the script look
  // edited.
  const bool WasModified = Source->document()->isModified();
  TMessageMark Old;
  // Recolouring the whole text is skipped when the same message is marked again or when the old
  // one has no place in the present text.
  if (Msg != FHighlighted && MessageMark(FHighlighted, Source->toPlainText(), Old)) Colorize();
  ShowMark(Msg);
  FHighlighted = Msg;
  Source->document()->setModified(WasModified);
  FChangeAttached = Attached;
}

void TScriptEdit::ForgetHighlightedMessage() {
  // The old message is dropped without being read, so this also works when its object is already
  // gone.
  FHighlighted = nullptr;
  const bool Attached = FChangeAttached;
  FChangeAttached = false;
  FHighlighter->ClearMark();
  FChangeAttached = Attached;
}

void TScriptEdit::ShowMark(const TvsMsg* Msg) {
  TMessageMark Mark;
  if (!MessageMark(Msg, Source->toPlainText(), Mark)) return;
  // The mark is laid out with the colouring and is no edit: the undo list
  // and the modified state stay as they are. (A selection drawn over the
  // text could not make it bold.)
  const QTextBlock Line = Source->document()->findBlock(Mark.LineStart);
  // The highlighter works by block, so the document position is turned into an offset within its
  // line.
  if (Line.isValid())
    FHighlighter->SetMark(Line.blockNumber(), Mark.LineStart - Line.position(), Mark.LineEnd - Mark.LineStart);
  QTextCursor Caret(Source->document());
  Caret.setPosition(Mark.Caret);
  // Selects the one character at the caret. characterCount includes the final paragraph end: "abc"
  // counts 4, so a caret at 2 selects up to 3, while a caret at 3 is at the end and selects
  // nothing.
  if (Mark.Caret < Source->document()->characterCount() - 1) Caret.setPosition(Mark.Caret + 1, QTextCursor::KeepAnchor);
  Source->setTextCursor(Caret);
  Source->ensureCursorVisible();
}

void TScriptEdit::Colorize() {
  if (Source->document()->isEmpty()) return;
  const bool Attached = FChangeAttached;
  FChangeAttached = false;
  const QTextCursor Caret = Source->textCursor();
  const int Top = Source->verticalScrollBar()->value();
  FHighlighter->ClearMark();
  FHighlighter->rehighlight();
  // The cursor is restored before the scroll position, so that the view ends where it was even if
  // setting the cursor scrolls.
  Source->setTextCursor(Caret);
  Source->verticalScrollBar()->setValue(Top);
  FChangeAttached = Attached;
}

QString TScriptEdit::Text() const {
  // Not toPlainText: that turns no-break spaces into blanks, which would
  // change string literals on every save and run.
  QString Text = Source->document()->toRawText();
  for (QChar& C : Text)
    if (C == QChar::ParagraphSeparator || C == QChar::LineSeparator) C = '\n';
  return Text;
}

void TScriptEdit::SetText(const QString& Text) {
  const bool Attached = FChangeAttached;
  FChangeAttached = false;
  // The mark is held by line number and would otherwise land on a line of the new text.
  FHighlighter->ClearMark();
  Source->setPlainText(Text);
  FChangeAttached = Attached;
}

bool TScriptEdit::LoadFromFile(const std::string& FileName) {
  // Binary mode keeps carriage returns in the bytes, so that the decoder can tell the line ends.
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return false;
  const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  if (In.bad()) return false;
  TScriptFileText F = DecodeScriptFile(Bytes);
  // Both flags are set only after the file was read in full; a failed load leaves the form of the
  // present script untouched.
  FWindows1252 = F.Windows1252;
  FCrLf = F.CrLf;
  // One line break is dropped because it ends the last line and starts no new one: "a\nb\n" shows
  // two lines, not three. "a\n\n" keeps its empty second line.
  if (F.Text.endsWith('\n')) F.Text.chop(1);
  SetText(F.Text);
  return true;
}

void TScriptEdit::ClearMessages() {
  // Only the entries go. FHighlighted and the mark in the text stay until ForgetHighlightedMessage
  // is called.
  Msgs->clear();
}

void TScriptEdit::AddMessage(const QString& Text, const TvsMsg* Msg) {
  // The constructor adds the item to Msgs, which then owns it; the message behind the pointer
  // stays with the caller and must outlive the entry.
  auto* Item = new QListWidgetItem(Text, Msgs);
  Item->setData(Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(Msg)));
}

void TScriptEdit::FileNew() {
  if (!QuerySave()) return;
  FFileName.clear();
  setWindowTitle(ScriptEditCaption(FFileName));
  // A new script starts as UTF-8 with plain line feeds, whatever the file before it used.
  FWindows1252 = false;
  FCrLf = false;
  SetText({});
  // Comes after SetText, which leaves the modified state to its caller.
  SetModified(false);
}

void TScriptEdit::FileOpen() {
  if (!QuerySave()) return;
  // Asked after QuerySave. A user who answers No there and then cancels here still has the text,
  // and it still counts as modified.
  const std::string Name = AskFileName(this, false, QStringLiteral("Script laden"), FExt, FFilter, FFileName);
  if (Name.empty()) return;
  if (!LoadFromFile(Name)) {
    ScriptErrorBox(this, "Datei " + Name + " kann nicht geöffnet werden.");
    return;
  }
  SetFileName(Name);
  SetModified(false);
}

void TScriptEdit::FileSave() {
  if (FFileName.empty()) {
    FileSaveAs();
    return;
  }
  // The flag is cleared only after a successful write; QuerySave relies on that.
  if (WriteTo(FFileName)) SetModified(false);
}

void TScriptEdit::FileSaveAs() {
  const std::string Name = AskFileName(this, true, QStringLiteral("Script speichern"), FExt, FFilter, FFileName);
  if (Name.empty()) return;
  SetFileName(Name);
  if (WriteTo(Name)) SetModified(false);
}

bool TScriptEdit::WriteTo(const std::string& FileName) {
  // Loading dropped the file's last line break: every line, the empty ones
  // at the end too, is written with its own.
  QString Text = this->Text();
  // A text "a\n", which shows an empty second line, is written as "a\n\n" and loads again as the
  // same two lines. An empty text stays an empty file.
  if (!Text.isEmpty()) Text += '\n';
  // A character the file's code page cannot hold moves it to UTF-8.
  const bool Ansi = FWindows1252 && ScriptFitsWindows1252(Text);
  const std::string Bytes = EncodeScriptFile(Text, Ansi, FCrLf);
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  if (Out) Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  // Closed explicitly before the last test, because buffered bytes may fail to reach the disk only
  // at this point.
  if (Out) Out.close();
  if (!Out) {
    ScriptErrorBox(this, "Datei " + FileName + " kann nicht erstellt werden.");
    return false;
  }
  // Taken over only after success. Once a script has moved to UTF-8 it stays there, even if the
  // character that forced it is deleted later.
  FWindows1252 = Ansi;
  return true;
}

void TScriptEdit::SourceChange() {
  // Typing removes a message's mark, as recolouring the text would.
  if (FHighlighter->HasMark()) {
    const bool Attached = FChangeAttached;
    FChangeAttached = false;
    FHighlighter->ClearMark();
    FChangeAttached = Attached;
  }
  // The document's flag is read instead of passing true: undoing back to the saved state clears
  // it, and the script then counts as unmodified again.
  SetModified(Source->document()->isModified());
}

void TScriptEdit::MsgsClick(QListWidgetItem* Item) {
  // A double click gets here through both signals; the second call finds the same message and does
  // not recolour again. Clicking a plain line passes null, which gives up the message marked
  // before.
  if (Item && Item->isSelected()) HighlightMessage(ItemMessage(Item));
}

void TScriptEdit::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  ShowMessageList();
}

void TScriptEdit::ShowMessageList() {
  const bool Any = Msgs->count() > 0;
  // isHidden reports the list's own state, whereas isVisible would also be false while the whole
  // window is not yet shown.
  const bool WasHidden = Msgs->isHidden();
  Msgs->setVisible(Any);
  // The list comes up 100 pixels high; once shown, the user's split stays.
  if (Any && WasHidden) {
    const int Total = Splitter1->height();
    // A splitter 300 high gives 200 to the source and 100 to the list; below 100 the source's
    // share is held at 0 instead of going negative.
    Splitter1->setSizes({std::max(0, Total - 100), 100});
  }
}

// Closing the window normally just hides it: the text, the modified state and the messages remain,
// so nothing is asked. To close it for real, SetClosing(true) must be called first.
void TScriptEdit::closeEvent(QCloseEvent* Event) {
  if (FClosing) {
    Event->accept();
    return;
  }
  Event->ignore();
  hide();
}

}  // namespace vindral
