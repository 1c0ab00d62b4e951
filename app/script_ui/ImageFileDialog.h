#pragma once
// The program's image file dialog for scripts: the German file dialog with
// a preview of the picture under the cursor and its size below it. Open
// (one or many existing files) or save (asks before overwriting).

#include <QFileDialog>
#include <string>
#include <vector>

class QLabel;

namespace vindral {

class VUvidaZaDaze;

struct TImageFileDialogOptions {
  std::string FileName, InitialDir, Title;
  // "Name|*.a;*.b|..." pairs.
  std::string Filter;
  bool Save = false;
  bool Multi = false;
};

class TImageFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  TImageFileDialog(QWidget* Owner, const TImageFileDialogOptions& Opts);
  // The files chosen on OK (sorted for several); empty when cancelled.
  std::vector<std::string> Run();

  VUvidaZaDaze* Preview() const { return FPreview; }
  QLabel* PreviewInfo() const { return FInfo; }
  // Shows FileName in the preview (empty or unreadable: nothing).
  void ShowPreview(const QString& Picture);

 private:
  VUvidaZaDaze* FPreview = nullptr;
  QLabel* FInfo = nullptr;
};

}  // namespace vindral
