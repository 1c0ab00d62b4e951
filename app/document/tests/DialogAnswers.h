#pragma once
// Answering the modal boxes and dialogs a window test brings up, shared by
// the tests of the main window and of the feature windows.

#include <QMessageBox>
#include <QStringList>
#include <functional>
#include <vector>

class QDialog;

namespace vindral::testing {

// Answers the message boxes that come up, in order, while it lives, and
// keeps their texts; a box beyond the answers given is answered Cancel, No
// or OK, the first it has.
class TBoxAnswers {
 public:
  explicit TBoxAnswers(std::vector<QMessageBox::StandardButton> Answers = {});
  ~TBoxAnswers();
  TBoxAnswers(const TBoxAnswers&) = delete;
  TBoxAnswers& operator=(const TBoxAnswers&) = delete;
  const QStringList& Texts() const { return FTexts; }

 private:
  void Poll();
  std::vector<QMessageBox::StandardButton> FAnswers;
  QStringList FTexts;
  QObject* FTimer;
};

// Runs Handler on the next modal dialog that is not a message box once it
// is shown; False rejects it.
void OnNextDialog(std::function<bool(QDialog*)> Handler);

}  // namespace vindral::testing
