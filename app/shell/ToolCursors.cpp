/*
 * Supplies the mouse cursors of the document windows from pictures in the program's resources. A
 * fixed table pairs resource names with cursor numbers, and the pictures are read in table order,
 * either on a thread started by PrepareToolCursors or directly in RegisterToolCursors, which turns
 * them into cursors for the view. A picture is tied to its number by its position alone.
 */
#include "app/shell/ToolCursors.h"

#include <QCursor>
#include <QImage>
#include <QPixmap>

#include <future>

#include "app/view/PxViewCursors.h"

// Stands outside the namespace because Q_INIT_RESOURCE declares the resource's init function where
// it is used; inside vindral the name would not link.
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

namespace {

std::vector<QImage> ReadCursorPictures() {
  std::vector<QImage> Pictures;
  // "ZOOM" is read from ":/cursors/zoom.png". A picture that fails to load stays in the list as a
  // null image, so the indexes still match the table.
  for (const TToolCursor& C : ToolCursorTable())
    Pictures.emplace_back(QStringLiteral(":/cursors/%1.png").arg(QString::fromLatin1(C.Resource).toLower()));
  return Pictures;
}

std::future<std::vector<QImage>>& PreparedPictures() {
  static std::future<std::vector<QImage>> F;
  return F;
}

}  // namespace

void PrepareToolCursors() {
  InitShellResources();
  // A read already started is kept; assigning over its future would block until that read had
  // ended.
  if (PreparedPictures().valid()) return;
  try {
    PreparedPictures() = std::async(std::launch::async, ReadCursorPictures);
  } catch (...) {
    // Without a thread RegisterToolCursors reads them itself.
  }
}

void RegisterToolCursors() {
  InitShellResources();
  // Pictures and cursors are made in the GUI thread; only the reading of
  // the files may run beside it.
  const std::vector<QImage> Pictures = PreparedPictures().valid() ? PreparedPictures().get() : ReadCursorPictures();
  // get() has emptied the future, so another call reads the files anew. A null picture is skipped,
  // and the hot spot is pixel (16, 16).
  for (size_t I = 0; I < Pictures.size(); ++I)
    if (!Pictures[I].isNull())
      RegisterViewCursor(ToolCursorTable()[I].Number, QCursor(QPixmap::fromImage(Pictures[I]), 16, 16));
}

}  // namespace vindral
