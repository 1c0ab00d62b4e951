// The designer as the program meets it: libPlayer.so opened with dlopen,
// StartDLL called, the modal window driven by a timer until it closes.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "player/designer/tests/DesignerTestSupport.h"

namespace vindral {
namespace {

using TStartDLL = void (*)(QWidget*);
using testing::TestFolder;
using testing::WriteFileBytes;

// Handle has to be declared before Start, because members are initialised in that order and Start
// looks up its symbol through Handle.
struct TLibrary {
  // RTLD_NOW resolves all symbols at once, so a missing one shows up as a failed load here and not
  // as a crash in the middle of a test.
  void* Handle = dlopen(VINDRAL_PLAYER_MODULE, RTLD_NOW | RTLD_LOCAL);
  TStartDLL Start = Handle ? reinterpret_cast<TStartDLL>(dlsym(Handle, "StartDLL")) : nullptr;
  ~TLibrary() {
    if (Handle) dlclose(Handle);
  }
};

// Looks the window up afresh on every call. The tests keep no pointer to it, as it exists just
// while StartDLL runs, and a null result tells a step that the window is not there yet.
QDialog* Designer() {
  for (QWidget* W : QApplication::topLevelWidgets())
    if (W->objectName() == "frmMain" && W->isVisible()) return qobject_cast<QDialog*>(W);
  return nullptr;
}

// Null if the designer is not open or has no child of that name and type. Steps that wait for
// something test for this; the others run after a step that has already seen the window.
template <class T>
T* Find(const char* Name) {
  QDialog* D = Designer();
  return D ? D->findChild<T*>(QString::fromLatin1(Name)) : nullptr;
}

// For the message boxes and file dialogs, which are windows of their own. A widget with the right
// name but another type is passed over and the search goes on.
template <class T>
T* TopLevel(const char* Name) {
  for (QWidget* W : QApplication::topLevelWidgets())
    if (W->objectName() == Name && W->isVisible())
      if (auto* T_ = qobject_cast<T*>(W)) return T_;
  return nullptr;
}

// Posts an action: one that opens a modal box must not run inside the step.
void Post(std::function<void()> Action) {
  // A delay of 0 runs the action on the next pass of the event loop, after the current step has
  // returned and been counted.
  QTimer::singleShot(0, qApp, std::move(Action));
}

// Runs StartDLL while a timer walks Steps; each step returns true when it
// is done. A step list that stalls fails the test and closes what is open.
void RunDesigner(TStartDLL Start, std::vector<std::function<bool()>> Steps) {
  QWidget Owner;
  std::size_t Next = 0;
  int Ticks = 0;
  QTimer Timer;
  // With a step tried every 20 ms, the limit of 1500 ticks below gives a run about 30 seconds.
  Timer.setInterval(20);
  // Capturing the locals by reference works because Start returns only when the window has closed,
  // and the timer is stopped right after that.
  QObject::connect(&Timer, &QTimer::timeout, [&] {
    if (++Ticks > 1500) {
      ADD_FAILURE() << "stalled at step " << Next;
      Timer.stop();
      // Ending the open dialogs ends their modal loops too; without this Start would not return
      // and the whole test program would hang.
      for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* D = qobject_cast<QDialog*>(W)) D->done(0);
      return;
    }
    // At most one step is finished per tick. A step that returns false is called again on the next
    // tick, so it must do nothing lasting before it is ready to return true.
    if (Next < Steps.size() && Steps[Next]()) ++Next;
  });
  Timer.start();
  Start(&Owner);
  Timer.stop();
  // Catches a window that closed early: Start then returns normally, but with steps left over.
  EXPECT_EQ(Next, Steps.size()) << "the designer closed before its steps were done";
}

// False means that the button does not exist yet and the step is tried again. A disabled button
// counts as found, but Qt ignores the click on it, so a test has to check the enabled state
// itself.
bool Click(const char* Name) {
  auto* B = Find<QAbstractButton>(Name);
  if (!B) return false;
  Post([B] { B->click(); });
  return true;
}

// Answers the save question with the button of that caption.
std::function<bool()> Answer(const char* Caption) {
  // Just the pointer to the caption is captured, so it must outlive the run, as a string literal
  // does. The caption has to include the & of its shortcut key, because text() returns it too.
  return [Caption] {
    auto* Box = TopLevel<QMessageBox>("ConfirmSave");
    if (!Box) return false;
    for (QAbstractButton* B : Box->buttons())
      if (B->text() == QString::fromUtf8(Caption)) Post([B] { B->click(); });
    return true;
  };
}

std::function<bool()> ChooseFile(const char* Dialog, std::string Path) {
  // An empty path means that the dialog is cancelled. The path is captured by value, as the step
  // runs long after this function has returned.
  return [Dialog, Path] {
    auto* D = TopLevel<QFileDialog>(Dialog);
    if (!D) return false;
    Post([D, Path] {
      if (Path.empty()) {
        D->reject();
      } else {
        // Typed into the name field, as a user would; the dialog's own accept
        // then takes it.
        if (auto* Edit = D->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
          Edit->setText(QString::fromStdString(Path));
        // QFileDialog declares accept as protected, but it is public in QDialog. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(D)->accept();
      }
    });
    return true;
  };
}

// The close is posted because it may open the save question, whose modal loop would otherwise run
// inside the step.
std::function<bool()> CloseDesigner() {
  return [] {
    QDialog* D = Designer();
    if (!D) return false;
    Post([D] { D->close(); });
    return true;
  };
}

TEST(DesignerLibrary, ExportsStartDLLAndMakesNoWindowWhenLoaded) {
  // Any window made by the library's static initialisers would raise this count.
  const int Before = QApplication::topLevelWidgets().size();
  TLibrary L;
  ASSERT_NE(L.Handle, nullptr) << dlerror();
  ASSERT_NE(L.Start, nullptr);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), Before);
}

TEST(DesignerLibrary, EveryCallStartsWithAnEmptyUntitledProject) {
  TLibrary L;
  ASSERT_NE(L.Start, nullptr) << dlerror();
  // Both calls use the same loaded library, so state kept in its globals by the first call would
  // show in the second.
  for (int Call = 0; Call < 2; ++Call) {
    SCOPED_TRACE(Call);
    RunDesigner(L.Start, {
                             [] { return Designer() != nullptr; },
                             [] {
                               EXPECT_EQ(Designer()->windowTitle().toStdString(), "Diashow erstellen - [Unbenannt]");
                               EXPECT_EQ(Find<QTreeWidget>("lstImages")->topLevelItemCount(), 0);
                               EXPECT_EQ(Find<QLabel>("lblCount")->text().toStdString(), "0");
                               EXPECT_FALSE(Find<QCheckBox>("cbTitle")->isChecked());
                               EXPECT_FALSE(Find<QPushButton>("btnSave")->isEnabled());
                               EXPECT_FALSE(Find<QPushButton>("btnBuild")->isEnabled());
                               return Click("cbTitle");  // a change the next call must not see
                             },
                             [] { return Find<QPushButton>("btnSave")->isEnabled(); },
                             CloseDesigner(),
                             Answer("&Nein"),
                         });
  }
  // The window and everything it made are gone.
  EXPECT_EQ(Designer(), nullptr);
}

TEST(DesignerLibrary, SaveAsGivesTheProjectExtension) {
  TLibrary L;
  ASSERT_NE(L.Start, nullptr);
  const std::string Folder = TestFolder().string();
  RunDesigner(L.Start,
              {
                  [] { return Designer() != nullptr && Click("cbTitle"); }, [] { return Click("btnSaveAs"); },
                  ChooseFile("SaveDialog", Folder + "/show.txt"),
                  [&] {
                    // The new title is the sign that the save is through; until then the step is
                    // tried again. The typed .txt has been replaced by the project extension.
                    if (Designer()->windowTitle().toStdString() != "Diashow erstellen - [" + Folder + "/show.vss]")
                      return false;
                    EXPECT_TRUE(std::filesystem::exists(Folder + "/show.vss"));
                    EXPECT_FALSE(std::filesystem::exists(Folder + "/show.txt"));
                    EXPECT_FALSE(Find<QPushButton>("btnSave")->isEnabled());
                    return true;
                  },
                  CloseDesigner(),  // saved: no question
              });
}

TEST(DesignerLibrary, CloseAsksAndCancelKeepsTheWindow) {
  TLibrary L;
  ASSERT_NE(L.Start, nullptr);
  // Counts ticks after a box has gone, to give a wrongly closing window time to disappear. The
  // first wait ends at 6, after six ticks or about 120 ms; the second goes on from there to 11,
  // five ticks more.
  int Shown = 0;
  RunDesigner(L.Start, {
                           [] { return Designer() != nullptr && Click("cbTitle"); },
                           CloseDesigner(),
                           Answer("Abbrechen"),
                           [&] { return TopLevel<QMessageBox>("ConfirmSave") == nullptr && ++Shown > 5; },
                           [] { return Designer() != nullptr && Designer()->isVisible(); },
                           // Yes on an untitled project asks for a name; cancelling that keeps the window too.
                           CloseDesigner(),
                           Answer("&Ja"),
                           ChooseFile("SaveDialog", ""),
                           [&] { return TopLevel<QFileDialog>("SaveDialog") == nullptr && ++Shown > 10; },
                           [] { return Designer() != nullptr; },
                           CloseDesigner(),
                           Answer("&Nein"),
                       });
}

TEST(DesignerLibrary, OnlyTheTitleCheckedCannotBuild) {
  TLibrary L;
  ASSERT_NE(L.Start, nullptr);
  const std::string Picture = designer_testing::MakePicture("bild.png", 30, 20);
  const std::string Project = (TestFolder() / "titel.vss").string();
  // Title on and preview off, with the slideshow missing and so off by default. A title alone is
  // not enough to build a show.
  WriteFileBytes(Project, "[Images]\r\nPic0=" + Picture + "\r\n[Title]\r\nUse=1\r\n[Preview]\r\nUse=0\r\n");
  RunDesigner(L.Start, {
                           [] { return Designer() != nullptr && Click("btnOpen"); },
                           ChooseFile("OpenDialog", Project),
                           [] { return Find<QLabel>("lblCount")->text() == "1"; },
                           [] {
                             EXPECT_TRUE(Find<QCheckBox>("cbTitle")->isChecked());
                             EXPECT_FALSE(Find<QCheckBox>("cbPreview")->isChecked());
                             EXPECT_FALSE(Find<QPushButton>("btnBuild")->isEnabled());
                             EXPECT_FALSE(Find<QPushButton>("btnBuildExe")->isEnabled());
                             EXPECT_FALSE(Find<QPushButton>("btnSave")->isEnabled());  // an open is no change
                             // Turning on the preview allows the build. It is also a change to the
                             // project, which is why closing asks the save question below.
                             return Click("cbPreview");
                           },
                           [] { return Find<QPushButton>("btnBuild")->isEnabled(); },
                           CloseDesigner(),
                           Answer("&Nein"),
                       });
}

}  // namespace
}  // namespace vindral
