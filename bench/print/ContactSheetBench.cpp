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
#include <cstdio>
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

// ImageMagick's stock policy caps its pixel cache at 1 GiB of disk, below
// what 20 camera pictures need in 16 bits a channel; the run gets a policy of
// its own that lets one page's pictures stay in memory.
std::string MontagePolicyFolder() {
  const fs::path D = PictureFolder() / "policy";
  fs::create_directories(D);
  const fs::path F = D / "policy.xml";
  if (!fs::exists(F)) {
    FILE* Out = std::fopen(F.c_str(), "w");
    if (!Out) return std::string();
    std::fputs(
        "<policymap>\n"
        "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
        "  <policy domain=\"resource\" name=\"map\" value=\"16GiB\"/>\n"
        "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
        "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
        "</policymap>\n",
        Out);
    std::fclose(Out);
  }
  return D.string();
}

// Cells as ours on A4 at 300 DPI with 10 mm margins: 190 mm / 4 by 277 mm / 5.
// montage reads every picture before it lays out a page, so it is run once
// for each page's 20 pictures (all 200 at once need 38 GB of pixel cache).
// Define adds a hint for the JPEG reader ("" for none).
void MontagePages(benchmark::State& State, const std::string& Define) {
  const fs::path Dir = PictureFolder();
  if (Dir.empty()) return State.SkipWithError("ImageMagick fehlt");
  const std::string Policy = MontagePolicyFolder();
  for (auto _ : State)
    for (int Page = 0; Page < PictureCount / 20; ++Page) {
      std::string Files;
      for (int I = Page * 20; I < Page * 20 + 20; ++I) {
        char Name[32];
        std::snprintf(Name, sizeof Name, "bild%03d.jpg", I);
        Files += " '" + (Dir / Name).string() + "'";
      }
      char Out[32];
      std::snprintf(Out, sizeof Out, "seite%02d.png", Page);
      const std::string Run = "MAGICK_THREAD_LIMIT=1 MAGICK_CONFIGURE_PATH='" + Policy + "' /usr/bin/montage " +
                              Define + Files + " -tile 4x5 -geometry 561x654+10+10 '" + (Dir / "out" / Out).string() +
                              "'";
      if (std::system(Run.c_str()) != 0) return State.SkipWithError("montage ging schief");
    }
}

void BM_MontageContactSheet(benchmark::State& State) {
  MontagePages(State, "");
}
BENCHMARK(BM_MontageContactSheet)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same with ImageMagick's JPEG reader told the size it needs, as ours
// decodes at the smallest DCT scale that still fills the cell.
void BM_MontageContactSheetSizeHint(benchmark::State& State) {
  MontagePages(State, "-define jpeg:size=654x654");
}
BENCHMARK(BM_MontageContactSheetSizeHint)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
