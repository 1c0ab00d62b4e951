#pragma once
// TPrinter: the printer the page printer draws for, over Qt Print Support: a
// CUPS queue by name or a PDF file. Without either there is no printer, and
// every query raises EPrinter so callers fall back to their defaults.

#include <QPainter>
#include <QPrinter>
#include <memory>
#include <string>

#include "app/print/CupsJob.h"

namespace vindral {

enum class TPrinterOrientation { poPortrait, poLandscape };

// The choices on the device that the queue must be told of, since the job
// reaches it as a finished PDF: the sides and a grey print.
TCupsJobOptions CupsJobOptionsOf(QPrinter::DuplexMode Duplex, QPrinter::ColorMode Color,
                                 const std::string& InputSlot = std::string());

class TPrinter {
 public:
  TPrinter();
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // The CUPS queue to print on (empty: the default queue, when there is one).
  void SetPrinterName(const std::string& Name);
  std::string PrinterName() const;
  // A PDF file instead of a queue ("print to file"); empty: the queue again.
  void SetOutputFileName(const std::string& FileName);
  std::string OutputFileName() const;
  // Printer pixels per inch, both directions.
  void SetResolution(int Dpi);

  // True while there is a queue or a file to print to.
  bool Available() const;

  // The queries raise EPrinter without a printer.
  int DpiX() const;
  int DpiY() const;
  // The paper in printer pixels and the offset of its printable origin.
  int PhysicalWidth() const;
  int PhysicalHeight() const;
  int PhysicalOffsetX() const;
  int PhysicalOffsetY() const;
  TPrinterOrientation Orientation() const;
  void SetOrientation(TPrinterOrientation Value);
  std::string Title() const;
  void SetTitle(const std::string& Value);
  int Copies() const;
  void SetCopies(int Value);
  // The paper source: a choice of the queue's "InputSlot" option, empty for
  // the queue's own default. A new queue starts at its default again.
  const std::string& InputSlot() const { return FInputSlot; }
  void SetInputSlot(const std::string& Choice) { FInputSlot = Choice; }

  // A print job: BeginDoc opens the painter on the first page; NewPage
  // starts the next; EndDoc sends what was drawn; Abort throws it away (a
  // queue's job is drawn into a private file and sent only at EndDoc).
  void BeginDoc();
  void NewPage();
  void EndDoc();
  void Abort();
  bool Printing() const { return FPainter != nullptr; }
  QPainter* Canvas() const { return FPainter.get(); }

  QPrinter& Device() { return *FPrinter; }

 private:
  void Require() const;
  void DropJob();

  // The configured printer (a queue or a PDF file) and, for a queue, the
  // job being drawn into its private file.
  std::unique_ptr<QPrinter> FPrinter;
  std::unique_ptr<QPrinter> FJob;
  std::string FJobFile;
  std::string FInputSlot;
  std::unique_ptr<QPainter> FPainter;
};

// The program's printer, made on first use.
TPrinter& Printer();

}  // namespace vindral
