// A contact sheet of 200 camera-sized JPEGs, 20 to a page, from the folder
// source to the finished preview pages, against ImageMagick's montage
// making the same pages (4 x 5 tiles of the same cell size) from the same
// files at the same thread count: one, since the page building runs on one
// thread. The pictures are made with ImageMagick into a temporary folder.
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/print/PrintDlg.h"
#include "app/print/PrintHost.h"
#include "app/print/Printer.h"

namespace fs = std::filesystem;
using namespace vindral;

namespace {

constexpr int PictureCount = 200;

const fs::path& PictureFolder() {
  static const fs::path Dir = [] {
    const fs::path D = fs::path(QDir::tempPath().toStdString()) / "vindral-bench-contactsheet";
    fs::create_directories(D / "out");
    const fs::path First = D / "bild000.jpg";
    if (!fs::exists(First)) {
      const std::string Make =
          "/usr/bin/convert -size 6000x4000 gradient:navy-orange -attenuate 0.3 "
          "+noise Gaussian -quality 90 '" +
          First.string() + "'";
      if (std::system(Make.c_str()) != 0) return fs::path();
    }
    // The same bytes under 200 names: both sides read them from the same cache.
    for (int I = 1; I < PictureCount; ++I) {
      char Name[32];
      std::snprintf(Name, sizeof Name, "bild%03d.jpg", I);
      if (!fs::exists(D / Name)) fs::create_hard_link(First, D / Name);
    }
    return D;
  }();
  return Dir;
}

void BM_PrintDlgContactSheetPreview(benchmark::State& State) {
  const fs::path Dir = PictureFolder();
  if (Dir.empty()) return State.SkipWithError("ImageMagick fehlt");
  PrintHost().OpenDialogFilter = [] { return std::string("JPEG|*.jpg"); };
  for (auto _ : State) {
    TPrinter Device;
    Device.SetOutputFileName((Dir / "out" / "vindral.pdf").string());
    Device.SetResolution(300);
    TVindral_PrintDlg Dlg(nullptr, &Device);
    Dlg.edtDir->setText(QString::fromStdString(Dir.string()));
    Dlg.chkPrintDirectory->setChecked(true);
    Dlg.chkPrintDirectoryClick();
    Dlg.chkPrintList->click();
    Dlg.edtCol->setValue(4), Dlg.edtRow->setValue(5);
    Dlg.PageControl->setCurrentIndex(3);
    Dlg.BuildPages(false);
    State.counters["Seiten"] = Dlg.CountPages();
  }
}
BENCHMARK(BM_PrintDlgContactSheetPreview)->Unit(benchmark::kMillisecond)->Iterations(1);

// Cells as ours on A4 at 300 DPI with 10 mm margins: 190 mm / 4 by 277 mm / 5.
void BM_MontageContactSheet(benchmark::State& State) {
  const fs::path Dir = PictureFolder();
  if (Dir.empty()) return State.SkipWithError("ImageMagick fehlt");
  const std::string Run = "MAGICK_THREAD_LIMIT=1 /usr/bin/montage '" + Dir.string() +
                          "'/bild*.jpg -tile 4x5 -geometry 561x654+10+10 '" + (Dir / "out" / "seite%02d.png").string() +
                          "'";
  for (auto _ : State)
    if (std::system(Run.c_str()) != 0) return State.SkipWithError("montage ging schief");
}
BENCHMARK(BM_MontageContactSheet)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
