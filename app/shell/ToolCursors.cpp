#include "app/shell/ToolCursors.h"

#include <QCursor>
#include <QPixmap>

#include "app/view/PxViewCursors.h"

static void InitShellResources() {
  Q_INIT_RESOURCE(ShellResources);
}

namespace vindral {

const std::vector<TToolCursor>& ToolCursorTable() {
  static const std::vector<TToolCursor> T = {
      {"ZOOM", 17801},         {"ZOOMPAN", 17802},         {"ZOOMFENSTER", 17803},  {"PAN", 17804},
      {"VERSCHIEBEN", 17805},  {"RECHTECKAUSWAHL", 17811}, {"KREISAUSWAHL", 17812}, {"POLYGONAUSWAHL", 17813},
      {"LASSOAUSWAHL", 17814}, {"ZAUBERSTAB", 17815},      {"PIPETTE", 17821},      {"STIFT", 17822},
      {"PINSEL", 17823},       {"AUSWAHLPINSEL", 17824},   {"KOPIERPINSEL", 17825}, {"RADIERER", 17826},
      {"SPRAY", 17827},        {"EIMER", 17828},           {"TEXT", 17829},         {"WEISSPUNKT", 17831},
      {"SCHWARZPUNKT", 17832}, {"EFFEKTE", 17891},         {"POLY", 17892},
  };
  return T;
}

void RegisterToolCursors() {
  InitShellResources();
  for (const TToolCursor& C : ToolCursorTable()) {
    const QString Name = QString::fromLatin1(C.Resource).toLower();
    const QPixmap Picture(QStringLiteral(":/cursors/%1.png").arg(Name));
    if (!Picture.isNull()) RegisterViewCursor(C.Number, QCursor(Picture, 16, 16));
  }
}

const std::vector<std::string>& ScriptEnumTypes() {
  static const std::vector<std::string> T = {"TFlipDir",
                                             "TResampleFilter",
                                             "TPixelFormat",
                                             "TIOFileType",
                                             "TIOBMPCompression",
                                             "TIOBMPVersion",
                                             "TIOJPEGColorspace",
                                             "TIOJPEGDctMethod",
                                             "TIOJPEGScale",
                                             "TIOPCXCompression",
                                             "TIOPNGFilter",
                                             "TIOTIFFCompression",
                                             "TIOTIFFPhotometInterpret",
                                             "TPxJpegTransform"};
  return T;
}

}  // namespace vindral
