/*
 * Pairs the main window's commands and tools with icon theme names and puts the pictures on their
 * actions. Two tables hold the pairs, and one pass over them looks each name up in the theme. The
 * store buttons don't use the theme: an icon engine draws their frame and number on demand and
 * keeps each result by size and mode. Their icons are kept as well, one for each number and fill,
 * so asking again for the same button returns an icon that shares the pictures already drawn.
 */
#include "app/shell/ActionIcons.h"

#include <QApplication>
#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <map>
#include <utility>

#include "app/shell/Main.h"
#include "app/shell/ToolRules.h"

namespace vindral {

// Each entry points to a member of the window class, not to an action, so the table can be built
// without a window and applied to any. It is made at the first call and then kept. Commands may
// share a name, as the two scanner entries do.
const std::vector<TActionIconEntry>& ActionIconTable() {
  using M = TVindral_Main;
  static const std::vector<TActionIconEntry> kTable = {
      {&M::actFileNew, "document-new"},
      {&M::actFileOpen, "document-open"},
      {&M::actFileAdd, "list-add"},
      {&M::actFileClose, "document-close"},
      {&M::actFileBrowser, "folder-pictures"},
      {&M::actFileSave, "document-save"},
      {&M::actFileSaveDate, "document-save"},
      {&M::actFileSaveAs, "document-save-as"},
      {&M::actFileImportScan, "scanner"},
      {&M::actFileTwainAcquire, "scanner"},
      {&M::actFileTwainSelect, "configure"},
      {&M::actFilePrint, "document-print"},
      {&M::actFileExit, "application-exit"},
      {&M::actEditUndo, "edit-undo"},
      {&M::actEditRedo, "edit-redo"},
      {&M::actEditAutoUndo, "chronometer"},
      {&M::actEditSetUndo, "bookmark-new"},
      {&M::actEditCut, "edit-cut"},
      {&M::actEditCopy, "edit-copy"},
      {&M::actEditPaste, "edit-paste"},
      {&M::actViewMagnifier, "zoom-in"},
      {&M::actWindowCascade, "window-new"},
      {&M::actWindowTileH, "view-split-top-bottom"},
      {&M::actWindowTileV, "view-split-left-right"},
      {&M::actWindowCloseAll, "window-close"},
      {&M::actHelpAbout, "help-about"},
      {&M::actLayerNew, "list-add"},
      {&M::actLayerDelete, "list-remove"},
      {&M::actLayerMask, "visibility"},
      {&M::actLayerClone, "edit-copy"},
      {&M::actCaptureConfig, "configure"},
      {&M::actCaptureCreate, "camera-photo"},
      {&M::actImageContrast, "contrast"},
      {&M::actImageGamma, "adjustcurves"},
      {&M::actImageRGB, "adjustrgb"},
      {&M::actImageHSL, "colorfx"},
      {&M::actImageHSV, "color-management"},
      {&M::actImageWhitePoint, "color-picker-white"},
      {&M::actImageBlackPoint, "color-picker-black"},
      {&M::actImageAutoLevels, "adjustlevels"},
      {&M::actImageBlackWhite, "color-mode-black-white"},
      {&M::actImageGray, "color-picker-grey"},
      {&M::actImageHistogram, "view-object-histogram-linear"},
      {&M::actImageNegative, "edit-select-invert"},
      {&M::actImageSplitRGB, "object-columns"},
      {&M::actImageSplitHSV, "object-rows"},
      {&M::actImageFlipH, "object-flip-horizontal"},
      {&M::actImageFlipV, "object-flip-vertical"},
      {&M::actImageRotate180, "transform-rotate"},
      {&M::actImageRotateCW, "object-rotate-right"},
      {&M::actImageRotateCCW, "object-rotate-left"},
      {&M::actImageRotateFree, "transform-rotate"},
      {&M::actImageAlign, "align-horizontal-center"},
      {&M::actImageResample, "transform-scale"},
      {&M::actImageCanvas, "image-x-generic"},
      {&M::actImageCrop, "transform-crop"},
      {&M::actImageCountColors, "color-management"},
      {&M::actImageInfo, "document-properties"},
      {&M::actTextRasterize, "draw-text"},
      {&M::actFilterDescreen, "blurimage"},
      {&M::actFilterOptimise, "edit-image-face-detect"},
      {&M::actFilterRedEyes, "redeyes"},
      {&M::actFilterBumpMap, "texture"},
      {&M::actFilterLens, "lensdistortion"},
      {&M::actFilterWave, "kwave"},
      {&M::actFilterMorph, "draw-path"},
      {&M::actFilterUser, "view-filter"},
      {&M::actSelectAll, "edit-select-all"},
      {&M::actSelectInvert, "edit-select-invert"},
      {&M::actSelectNone, "edit-select-none"},
      {&M::actStoreSave, "document-save"},
      {&M::actStoreRestore, "edit-undo"},
      {&M::actStoreAdd, "list-add"},
      {&M::actStoreSubtract, "list-remove"},
      {&M::actStoreIntersect, "edit-select"},
      {&M::actStoreClear, "edit-clear"},
      {&M::actModuleCreateAVI, "video-x-generic"},
      {&M::actModuleCreateSlideshow, "view-presentation"},
      {&M::actModuleCreatePuzzle, "games-config-tiles"},
      {&M::actScriptRun, "system-run"},
      {&M::actScriptEncrypt, "document-encrypt"},
      {&M::actScriptEdit, "document-edit"},
      {&M::actScriptDebugActive, "debug-run"},
      {&M::actScriptDebugRemote, "debug-step-into"},
  };
  return kTable;
}

// Keyed by tool number instead of by member, since the window finds a tool's action through
// ToolAction.
const std::vector<TToolIconEntry>& ToolIconTable() {
  static const std::vector<TToolIconEntry> kTable = {
      {tlZoomPan, "zoom-in"},
      {tlZoomWindow, "zoom-select"},
      {tlPan, "transform-browse"},
      {tlMove, "transform-move"},
      {tlSelectRect, "select-rectangular"},
      {tlSelectEllipse, "tool_elliptical_selection"},
      {tlSelectPolygon, "tool_polygon"},
      {tlLasso, "edit-select-lasso"},
      {tlMagicWand, "tools-wizard"},
      {tlColorPick, "color-picker"},
      {tlPen, "draw-freehand"},
      {tlBrush, "draw-brush"},
      {tlSelectionBrush, "edit-select"},
      {tlCloneStamp, "edit-clone"},
      {tlEraser, "draw-eraser"},
      {tlSpray, "tool-spray"},
      {tlFill, "fill-color"},
      {tlText, "draw-text"},
      {tlWhitePoint, "color-picker-white"},
      {tlBlackPoint, "color-picker-black"},
  };
  return kTable;
}

QIcon StandardIcon(const char* IconName) {
  return QIcon::fromTheme(QString::fromLatin1(IconName));
}

// Actions that are null are passed over in both tables. Commands take whatever the theme returns,
// even a null icon, whereas tools are changed only when a picture was found.
void ApplyActionIcons(TVindral_Main& Main) {
  for (const TActionIconEntry& E : ActionIconTable())
    if (QAction* A = Main.*E.Action) A->setIcon(StandardIcon(E.IconName));
  // A theme without the tool's picture leaves the tool its cursor's.
  for (const TToolIconEntry& E : ToolIconTable())
    if (QAction* A = Main.ToolAction(E.Tool))
      if (const QIcon Icon = StandardIcon(E.IconName); !Icon.isNull()) A->setIcon(Icon);
  // The presets of "Auswahl anpassen" share one picture.
  for (QAction* A : Main.actSelectAdjust) A->setIcon(StandardIcon("transform-scale"));
}

namespace {

// Draws one square picture on a transparent ground, so the corners outside the rounded frame let
// the button show through.
QPixmap DrawStoreButton(int Number, bool Filled, int Size) {
  QPixmap P(Size, Size);
  P.fill(Qt::transparent);
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  // The half pixel puts the one-pixel line on pixel centres, which keeps it sharp: at size 16 the
  // frame runs from 1.5 to 14.5.
  const QRectF Frame(1.5, 1.5, Size - 3, Size - 3);
  G.setPen(QPen(QColor(60, 60, 60), 1, Qt::DashLine));
  G.setBrush(Filled ? QBrush(QColor(230, 70, 60)) : QBrush(QColor(255, 255, 255, 200)));
  G.drawRoundedRect(Frame, 2, 2);
  QFont F;
  F.setBold(true);
  // Two digits need a smaller font to fit the frame: at size 32 the numbers 1 to 9 get 22 pixels
  // and 10 gets 18.
  F.setPixelSize(Number >= 10 ? Size * 9 / 16 : Size * 11 / 16);
  G.setFont(F);
  G.setPen(Filled ? Qt::white : Qt::black);
  G.drawText(Frame, Qt::AlignCenter, QString::number(Number));
  // Closes the painter before the pixmap is handed out, as a pixmap should not be passed on with a
  // painter still open on it.
  G.end();
  return P;
}

// Draws a store button's picture at the size it is asked for, when it is
// first painted: ten buttons in three sizes, each with text, were a good
// part of the main window's making.
class TStoreButtonEngine : public QIconEngine {
 public:
  TStoreButtonEngine(int Number, bool Filled) : FNumber(Number), FFilled(Filled) {}
  // The copy takes over number and fill but not the cache; it draws its own pictures when they are
  // first needed.
  QIconEngine* clone() const override { return new TStoreButtonEngine(FNumber, FFilled); }
  // Goes through pixmap, so painting and asking for a pixmap share one cache.
  void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State State) override {
    Painter->drawPixmap(Rect, pixmap(Rect.size(), Mode, State));
  }
  QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State) override {
    // The shorter edge decides, so a request for 22 by 16 gives 16 by 16. At least 1 keeps an
    // empty size from producing a null pixmap that can't be painted on.
    const int Side = std::max(1, std::min(Size.width(), Size.height()));
    // The mode is part of the key because the disabled look differs from the normal one; the on or
    // off state changes nothing in the picture and is left out.
    const std::pair<int, int> Key(Side, static_cast<int>(Mode));
    auto It = FCache.find(Key);
    if (It != FCache.end()) return It->second;
    QPixmap P = DrawStoreButton(FNumber, FFilled, Side);
    // The disabled and selected looks as the style makes them for any picture.
    if (Mode != QIcon::Normal && QApplication::style()) {
      // The style takes its colours from the option, so the application's palette has to be put in
      // first.
      QStyleOption Option;
      Option.palette = QApplication::palette();
      P = QApplication::style()->generatedIconPixmap(Mode, P, &Option);
    }
    return FCache[Key] = P;
  }
  // Announces the square that pixmap will deliver, so that layouts reckon with the shorter edge
  // and not the full size asked for.
  QSize actualSize(const QSize& Size, QIcon::Mode, QIcon::State) override {
    const int Side = std::min(Size.width(), Size.height());
    return {Side, Side};
  }
  // Sizes to offer to callers that ask for a list, not a limit: pixmap draws other sizes just as
  // well.
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {{16, 16}, {22, 22}, {32, 32}}; }

 private:
  int FNumber;
  bool FFilled;
  std::map<std::pair<int, int>, QPixmap> FCache;
};

}  // namespace

QIcon StoreButtonIcon(int Number, bool Filled) {
  // One icon per picture, so the buttons' updates draw nothing anew.
  static std::map<std::pair<int, bool>, QIcon> Icons;
  // Looking up a new key inserts a null icon, which the next line takes as the sign that this
  // picture has no engine yet.
  QIcon& Icon = Icons[{Number, Filled}];
  // The icon owns the engine and frees it; copies of the icon share that engine and with it the
  // cache.
  if (Icon.isNull()) Icon = QIcon(new TStoreButtonEngine(Number, Filled));
  return Icon;
}

}  // namespace vindral
