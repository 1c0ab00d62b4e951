/*
 * Drives a print job on a CUPS queue or into a PDF file. FPrinter holds the configuration in both
 * cases. For a queue, BeginDoc draws through a second device, FJob, into a temporary PDF that
 * EndDoc hands to the queue; for a file it draws on FPrinter itself. The painter marks the state:
 * while FPainter exists a job is running, and printer, output file, resolution and orientation
 * can't be changed. So they are set before BeginDoc, and EndDoc or Abort closes the job.
 */
#include "app/print/Printer.h"

#include <QPageLayout>
#include <QPrinterInfo>

#include <stdlib.h>
#include <unistd.h>

#include <QDir>

#include "app/print/CupsJob.h"
#include "app/print/PagePrinterErrors.h"

namespace vindral {

TPrinter::TPrinter() : FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  const QPrinterInfo Default = QPrinterInfo::defaultPrinter();
  if (!Default.isNull()) FPrinter->setPrinterName(Default.printerName());
}

TPrinter::~TPrinter() {
  // A job still open is thrown away, not sent; only EndDoc sends it.
  if (FPainter) Abort();
}

void TPrinter::SetPrinterName(const std::string& Name) {
  if (Printing()) throw EPrinter("Der Drucker kann während des Druckens nicht gewechselt werden!");
  QString AName = QString::fromStdString(Name);
  if (AName.isEmpty()) AName = QPrinterInfo::defaultPrinterName();
  // Naming a queue also leaves PDF output, which SetOutputFileName relies on to get back.
  FPrinter->setOutputFormat(QPrinter::NativeFormat);
  // Paper sources are named by each queue's description of its own.
  if (AName != FPrinter->printerName()) FInputSlot.clear();
  // Comes after the comparison above, which needs the previous name.
  FPrinter->setPrinterName(AName);
}

std::string TPrinter::PrinterName() const {
  return FPrinter->printerName().toStdString();
}

TCupsJobOptions CupsJobOptionsOf(QPrinter::DuplexMode Duplex, QPrinter::ColorMode Color, const std::string& InputSlot) {
  TCupsJobOptions Options;
  Options.InputSlot = InputSlot;
  switch (Duplex) {
    case QPrinter::DuplexNone:
      Options.Sides = "one-sided";
      break;
    case QPrinter::DuplexLongSide:
      Options.Sides = "two-sided-long-edge";
      break;
    case QPrinter::DuplexShortSide:
      Options.Sides = "two-sided-short-edge";
      break;
    case QPrinter::DuplexAuto:
      // Names no sides, so Options.Sides keeps its initial value.
      break;
  }
  // Colour stays the queue's default; only a grey print is asked for.
  if (Color == QPrinter::GrayScale) Options.ColorMode = "monochrome";
  return Options;
}

void TPrinter::SetOutputFileName(const std::string& FileName) {
  if (Printing()) throw EPrinter("Die Ausgabedatei kann während des Druckens nicht gewechselt werden!");
  if (FileName.empty()) {
    FPrinter->setOutputFileName(QString());
    // The empty name selects the default queue, whichever one was set before.
    SetPrinterName(std::string());
    return;
  }
  // The format is set outright, so a file name without the .pdf suffix gives a PDF as well.
  FPrinter->setOutputFormat(QPrinter::PdfFormat);
  FPrinter->setOutputFileName(QString::fromStdString(FileName));
}

std::string TPrinter::OutputFileName() const {
  return FPrinter->outputFileName().toStdString();
}

void TPrinter::SetResolution(int Dpi) {
  // Unlike the other setters, this one ignores a call during a job or a value below 1 and raises
  // nothing.
  if (Dpi > 0 && !Printing()) FPrinter->setResolution(Dpi);
}

bool TPrinter::Available() const {
  // A file needs only its name; a queue must also be one that Qt accepts as valid.
  if (FPrinter->outputFormat() == QPrinter::PdfFormat) return !FPrinter->outputFileName().isEmpty();
  return !FPrinter->printerName().isEmpty() && FPrinter->isValid();
}

void TPrinter::Require() const {
  if (!Available()) throw EPrinter("Es ist kein Drucker installiert!");
}

int TPrinter::DpiX() const {
  Require();
  return FPrinter->logicalDpiX();
}

int TPrinter::DpiY() const {
  Require();
  return FPrinter->logicalDpiY();
}

int TPrinter::PhysicalWidth() const {
  Require();
  // The layout's rectangle follows the orientation, so width and height change places when the
  // page is turned.
  return FPrinter->pageLayout().fullRectPixels(FPrinter->resolution()).width();
}

int TPrinter::PhysicalHeight() const {
  Require();
  return FPrinter->pageLayout().fullRectPixels(FPrinter->resolution()).height();
}

int TPrinter::PhysicalOffsetX() const {
  Require();
  // The left margin in pixels, or 0 when the layout is in full-page mode, where the paint
  // rectangle equals the paper.
  return FPrinter->pageLayout().paintRectPixels(FPrinter->resolution()).left();
}

int TPrinter::PhysicalOffsetY() const {
  Require();
  return FPrinter->pageLayout().paintRectPixels(FPrinter->resolution()).top();
}

TPrinterOrientation TPrinter::Orientation() const {
  Require();
  return FPrinter->pageLayout().orientation() == QPageLayout::Landscape ? TPrinterOrientation::poLandscape
                                                                        : TPrinterOrientation::poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation Value) {
  Require();
  if (Printing()) throw EPrinter("Die Ausrichtung kann während des Druckens nicht geändert werden!");
  FPrinter->setPageOrientation(Value == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                         : QPageLayout::Portrait);
}

std::string TPrinter::Title() const {
  Require();
  return FPrinter->docName().toStdString();
}

void TPrinter::SetTitle(const std::string& Value) {
  Require();
  FPrinter->setDocName(QString::fromStdString(Value));
}

int TPrinter::Copies() const {
  return FPrinter->copyCount();
}

void TPrinter::SetCopies(int Value) {
  FPrinter->setCopyCount(Value < 1 ? 1 : Value);
}

void TPrinter::BeginDoc() {
  Require();
  if (Printing()) throw EPrinter("Der Drucker druckt bereits!");
  QPrinter* Device = FPrinter.get();
  if (FPrinter->outputFormat() == QPrinter::NativeFormat) {
    std::string Template = (QDir::tempPath() + "/vindral-print-XXXXXX.pdf").toStdString();
    // mkstemps creates the file and writes its unique name into Template; 4 is the length of
    // ".pdf", which stays at the end.
    const int Fd = mkstemps(Template.data(), 4);
    if (Fd < 0) throw EPrinter("Die Druckdatei kann nicht angelegt werden!");
    // Only the name is needed from here on, as FJob opens the file by it.
    close(Fd);
    FJobFile = Template;
    FJob = std::make_unique<QPrinter>(QPrinter::HighResolution);
    FJob->setOutputFormat(QPrinter::PdfFormat);
    FJob->setOutputFileName(QString::fromStdString(FJobFile));
    // Callers measure the page on FPrinter, so the job's device must have the same layout and
    // resolution, or the drawing would be off. Duplex and paper source aren't copied; EndDoc
    // passes them to the queue.
    FJob->setFullPage(FPrinter->fullPage());
    FJob->setResolution(FPrinter->resolution());
    FJob->setPageLayout(FPrinter->pageLayout());
    FJob->setDocName(FPrinter->docName());
    FJob->setColorMode(FPrinter->colorMode());
    FJob->setCreator(QStringLiteral("Vindral"));
    Device = FJob.get();
  }
  // Kept local until begin succeeds, so that after a failure Printing() is still false and a new
  // BeginDoc is possible.
  auto Painter = std::make_unique<QPainter>();
  if (!Painter->begin(Device)) {
    DropJob();
    throw EPrinter("Der Druckauftrag kann nicht gestartet werden!");
  }
  FPainter = std::move(Painter);
}

void TPrinter::NewPage() {
  if (!Printing()) throw EPrinter("Der Drucker druckt nicht!");
  // The page belongs to the device being drawn on: FJob for a queue, FPrinter for a file.
  if (!(FJob ? FJob : FPrinter)->newPage()) throw EPrinter("Die neue Seite kann nicht begonnen werden!");
}

// Releases the job's device, then deletes its file. The painter must have ended before, since it
// draws on FJob. Without a job it does nothing, so BeginDoc can call it for both kinds of output.
void TPrinter::DropJob() {
  FJob.reset();
  if (!FJobFile.empty()) unlink(FJobFile.c_str());
  FJobFile.clear();
}

void TPrinter::EndDoc() {
  if (!Printing()) return;
  // Ending the painter completes the PDF, so it has to come before the file is submitted.
  const bool Done = FPainter->end();
  // Cleared before anything can throw, so the printer is free again even if the job fails.
  FPainter.reset();
  if (!Done) {
    DropJob();
    throw EPrinter("Der Druckauftrag kann nicht abgeschlossen werden!");
  }
  // With PDF output the file is now finished, and there is nothing to send.
  if (!FJob) return;
  // The temporary file goes whether the submission succeeds or throws; the caller still gets the
  // exception.
  try {
    SubmitCupsJob(PrinterName(), FJobFile, FPrinter->docName().toStdString(),
                  CupsJobOptionsOf(FPrinter->duplex(), FPrinter->colorMode(), FInputSlot));
  } catch (...) {
    DropJob();
    throw;
  }
  DropJob();
}

void TPrinter::Abort() {
  if (!Printing()) return;
  // The painter ends first, as DropJob destroys the device it draws on.
  FPainter->end();
  FPainter.reset();
  if (FJob) {
    DropJob();
    return;
  }
  // A PDF file that was begun is not left half-written behind.
  unlink(FPrinter->outputFileName().toLocal8Bit().constData());
}

TPrinter& Printer() {
  static TPrinter Instance;
  return Instance;
}

}  // namespace vindral
