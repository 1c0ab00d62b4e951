#pragma once
// The small floating window of the font combo box that shows the font under
// the cursor in large letters.

#include <QLabel>
#include <QWidget>

namespace vindral {

class TPForm : public QWidget {
  Q_OBJECT

 public:
  // Owner is the font combo box; the preview is its own window and never
  // takes the focus.
  explicit TPForm(QWidget* Owner);
  QLabel* Panel() const { return FPanel; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  QLabel* FPanel;
};

}  // namespace vindral
