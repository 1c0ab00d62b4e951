#pragma once
// A label that shows a path shortened at its separators with "..." so that it
// fits its width: the folders nearest to the file name stay visible
// (drFromLeft) or those nearest to the root (drFromRight).

#include <QLabel>
#include <QStringList>

namespace vindral {

enum TDirection { drFromLeft, drFromRight };

class TFileLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TFileLabel(QWidget* parent = nullptr);

  QString FileName() const { return fileName_; }
  void SetFileName(const QString& Value);
  TDirection Direction() const { return direction_; }
  void SetDirection(TDirection Value);
  QString Separator() const { return separator_; }
  void SetSeparator(const QString& Value);

  // The text shown for a width, measured with the label's font.
  QString FittedText(int Width) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Split();
  void Fit();

  QString fileName_;
  TDirection direction_ = drFromLeft;
  QString separator_ = "\\";
  QStringList parts_;
  bool hasDrive_ = false;
};

}  // namespace vindral
