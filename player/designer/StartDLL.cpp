// The one export of libPlayer.so: the program calls it by name, it shows the
// designer modally and returns when the window has closed, everything it made
// destroyed, so the program may unload the library at once.

#include <QWidget>

#include "imaging/formats/GIFLZW.h"
#include "imaging/formats/tiff/TIFFLZW.h"
#include "imaging/io/IOParamsTypes.h"
#include "player/designer/FrmMain.h"

extern "C" __attribute__((visibility("default"))) void StartDLL(QWidget* Owner) {
  using namespace vindral;
  // TIFF and GIF pictures with LZW data are read and written through these.
  DefaultTIFFLZWDecoder = &TIFFLZWDecompress;
  DefaultTIFFLZWEncoder = &TIFFLZWCompress;
  DefaultGIFLZWDecoder = &DecodeGIFLZW;
  DefaultGIFLZWEncoder = &EncodeGIFLZW;
  TfrmMain Form(Owner);
  Form.setWindowModality(Qt::ApplicationModal);
  Form.exec();
}
