#pragma once
// The printing exceptions: EPrinter stands for the printer layer's own
// failures, EPagePrinter for the page printer's refusals and drawing errors,
// ECancelPrinting for a print job the user stopped.

#include "platform/rtl/SysUtils.h"

namespace vindral {

class EPrinter : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EPrinter"; }
};

class EPagePrinter : public EPrinter {
 public:
  using EPrinter::EPrinter;
  std::string ClassName() const override { return "EPagePrinter"; }
};

class ECancelPrinting : public EPagePrinter {
 public:
  using EPagePrinter::EPagePrinter;
  std::string ClassName() const override { return "ECancelPrinting"; }
};

}  // namespace vindral
