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

  QString FileName() const { return FFileName; }
  void SetFileName(const QString& Value);
  TDirection Direction() const { return FDirection; }
  void SetDirection(TDirection Value);
  QString Separator() const { return FSeparator; }
  void SetSeparator(const QString& Value);

  // The text shown for a width, measured with the label's font.
  QString FittedText(int Width) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Split();
  void Fit();

  QString FFileName;
  TDirection FDirection = drFromLeft;
  QString FSeparator = "\\";
  QStringList FParts;
  bool FHasDrive = false;
};

}  // namespace vindral
