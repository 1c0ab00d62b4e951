/*
 * Adds a preview column to Qt's file dialog and returns the chosen paths. The constructor turns
 * the options into dialog settings, builds the column and connects the change of the highlighted
 * file to ShowPreview, which loads that file into the view. Run shows the dialog modally and
 * collects the result.
 */
#include "app/script_ui/ImageFileDialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "app/view/VUvidaZaDaze.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxBitmap.h"
#include "script/engine/vsAnsiText.h"

namespace vindral {

namespace {

// "Name|*.a;*.b" pairs as the dialog's name filters "Name (*.a *.b)".
QStringList NameFilters(const std::string& Filter) {
  QStringList Parts = QString::fromStdString(Filter).split(QLatin1Char('|'));
  QStringList Result;
  // Names stand at even positions and patterns at odd ones. A last name without patterns is
  // dropped, and an empty filter gives no entries.
  for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
    const QString Name = Parts[I].trimmed(), Patterns = Parts[I + 1].trimmed();
    if (Name.isEmpty() || Patterns.isEmpty()) continue;
    QStringList List = Patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& P : List) P = P.trimmed();
    QString Shown = Name;
    // A name that names its patterns already would show them twice.
    const qsizetype Paren = Shown.indexOf(QLatin1Char('('));
    // "Bilder (*.bmp)|*.bmp;*.png" becomes "Bilder (*.bmp *.png)".
    if (Paren >= 0) Shown = Shown.left(Paren).trimmed();
    Result << Shown + QStringLiteral(" (") + List.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return Result;
}

}  // namespace

TImageFileDialog::TImageFileDialog(QWidget* Owner, const TImageFileDialogOptions& Opts) : QFileDialog(Owner) {
  // The preview is placed into the layout of Qt's own dialog; a native dialog has no such layout
  // to extend.
  setOption(QFileDialog::DontUseNativeDialog);
  setWindowTitle(QString::fromStdString(Opts.Title));
  setSizeGripEnabled(true);
  setAcceptMode(Opts.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Save wins over Multi. AnyFile lets the user type a name that does not exist yet.
  setFileMode(Opts.Save ? QFileDialog::AnyFile : (Opts.Multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
  // The save dialog asks before it overwrites (Qt's default); the open
  // dialog shows no read-only choice.
  setOption(QFileDialog::ReadOnly, false);
  setNameFilters(NameFilters(Opts.Filter));
  if (!Opts.InitialDir.empty()) setDirectory(QString::fromStdString(Opts.InitialDir));
  if (!Opts.FileName.empty()) selectFile(QString::fromStdString(Opts.FileName));

  auto* Side = new QWidget(this);
  // The list keeps the room it needs; the preview gets a column of its own.
  Side->setFixedWidth(220);
  auto* SideLayout = new QVBoxLayout(Side);
  SideLayout->setContentsMargins(0, 0, 0, 0);
  SideLayout->addWidget(new QLabel(QStringLiteral("Vorschau"), Side));
  FPreview = new VUvidaZaDaze(Side);
  FPreview->setObjectName(QStringLiteral("Preview"));
  FPreview->setMinimumSize(160, 160);
  FPreview->SetAutoFit(true);
  SideLayout->addWidget(FPreview, 1);
  FInfo = new QLabel(Side);
  FInfo->setObjectName(QStringLiteral("PreviewInfo"));
  SideLayout->addWidget(FInfo);
  // Column numbers start at 0, so columnCount() is the first free column: with three columns the
  // preview goes into column 3, over the full height.
  if (auto* Grid = qobject_cast<QGridLayout*>(layout()))
    Grid->addWidget(Side, 0, Grid->columnCount(), Grid->rowCount(), 1);
  connect(this, &QFileDialog::currentChanged, this, [this](const QString& F) { ShowPreview(F); });
}

void TImageFileDialog::ShowPreview(const QString& Picture) {
  // Clearing comes first, so a folder, a missing file or a failed load does not leave the previous
  // picture and size on show.
  FPreview->Clear();
  FInfo->clear();
  if (Picture.isEmpty() || !QFileInfo(Picture).isFile()) return;
  try {
    TRasterIO IO;
    // The raster is loaded straight into the attached preview, whose bitmap then supplies the size
    // for the label.
    IO.SetAttachedRaster(FPreview);
    IO.LoadFromFile(Picture.toStdString());
    IO.SetAttachedRaster(nullptr);
    if (!IO.Aborting() && FPreview->IEBitmap()->Width() > 0)
      FInfo->setText(
          QStringLiteral("%1 x %2 Pixel").arg(FPreview->IEBitmap()->Width()).arg(FPreview->IEBitmap()->Height()));
  } catch (...) {
    // A file no reader takes shows no preview.
    FPreview->Clear();
  }
  FPreview->Fit();
}

std::vector<std::string> TImageFileDialog::Run() {
  std::vector<std::string> Files;
  if (exec() != QDialog::Accepted) return Files;
  for (const QString& F : selectedFiles()) Files.push_back(F.toStdString());
  if (Files.size() > 1)
    std::sort(Files.begin(), Files.end(), [](const std::string& A, const std::string& B) {
      // The names are converted for the comparison only; the returned paths stay as they were.
      return AnsiCompareText(Utf8ToAnsi(A), Utf8ToAnsi(B)) < 0;
    });
  return Files;
}

}  // namespace vindral
