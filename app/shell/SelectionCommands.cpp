// The menu "A&uswahl" and the tool bar "Select" with the ten selection
// stores of the active document and their popup menu.

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include "app/shell/ActionIcons.h"
#include "app/shell/Child.h"
#include "app/shell/CommandHooks.h"
#include "app/shell/CommandRules.h"
#include "app/shell/Main.h"
#include "app/shell/SelectionCommands.h"
#include "app/shell/ShellDialogs.h"
#include "imaging/processing/PxMaskStore.h"

namespace vindral {

namespace {

// The tool number SelectAdjust passes to the SelectTool hook once it has set a rectangle.
constexpr int kRectangleTool = 4;

// The view's selection mask exists (a selection is made at (X, Y) when
// there is none), so a stored mask can be copied into it.
void EnsureSelectionMask(TVindral_Child& D, int X, int Y) {
  // Three neighbouring points make a tiny closed outline: for (0, 0) they are (0, 0), (1, 0) and
  // (0, 1). It only serves to make a mask exist; SelectAdjust replaces it straight away. An
  // existing selection is left alone.
  TRasterVect* V = D.View();
  if (V->HasSelection()) return;
  V->Model().AddSelectionPoint(X, Y);
  V->Model().AddSelectionPoint(X + 1, Y);
  V->Model().AddSelectionPoint(X, Y + 1);
  V->Model().EndSelection(psoReplace);
}

}  // namespace

// FMenuSelection must exist before this runs. The popup's actions are kept in members because
// PrepareStorePopup enables and disables them before each showing.
void TVindral_Main::CreateSelectionMenus() {
  actSelectAll = MakeAction(QStringLiteral("&Alles auswählen"), QStringLiteral("Gesamtes Bild auswählen"),
                            QKeySequence(Qt::CTRL | Qt::Key_A));
  actSelectInvert = MakeAction(QStringLiteral("Auswahl &umkehren"), QStringLiteral("Aktuelle Auswahl invertieren"),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
  actSelectNone = MakeAction(QStringLiteral("Auswahl au&fheben"), QStringLiteral("Aktuelle Auswahl entfernen"),
                             QKeySequence(Qt::CTRL | Qt::Key_D));
  connect(actSelectAll, &QAction::triggered, this, [this] { SelectAll(*this); });
  connect(actSelectInvert, &QAction::triggered, this, [this] { SelectInvert(*this); });
  connect(actSelectNone, &QAction::triggered, this, [this] { SelectNone(*this); });
  FMenuSelection->addActions({actSelectAll, actSelectInvert, actSelectNone});
  FMenuSelection->addSeparator();
  QMenu* Adjust = FMenuSelection->addMenu(QStringLiteral("Auswahl anpassen"));
  const auto& Presets = SelectionPresets();
  // Tag is the preset's index in SelectionPresets and also the number SelectAdjust hands to
  // AdjustSelection, so reordering the presets changes what a tag means. The lambda takes Tag by
  // value, as the loop variable is gone when the item is chosen.
  for (int Tag = 0; Tag < static_cast<int>(Presets.size()); ++Tag) {
    QAction* A = MakeAction(QString::fromUtf8(Presets[static_cast<size_t>(Tag)].Caption), QString());
    A->setData(Tag);
    connect(A, &QAction::triggered, this, [this, Tag] { SelectAdjust(*this, Tag); });
    Adjust->addAction(A);
    actSelectAdjust.push_back(A);
    for (int After : kSelectionPresetSeparatorsAfter)
      if (After == Tag) Adjust->addSeparator();
  }

  FStorePopup = new QMenu(this);
  FStorePopup->setObjectName(QStringLiteral("StorePopup"));
  actStoreSave =
      MakeAction(QStringLiteral("Speichern"), QStringLiteral("Aktuelle Auswahl im Auswahlspeicher deponieren"));
  actStoreRestore =
      MakeAction(QStringLiteral("Wiederherstellen"), QStringLiteral("Auswahlspeicher zur aktuellen Auswahl machen"));
  actStoreAdd = MakeAction(QStringLiteral("Hinzufügen"),
                           QStringLiteral("Inhalt des Auswahlspeichers zur aktuellen Auswahl hinzufügen"));
  actStoreSubtract = MakeAction(QStringLiteral("Abziehen"),
                                QStringLiteral("Inhalt des Auswahlspeichers von der aktuellen Auswahl abziehen"));
  actStoreIntersect =
      MakeAction(QStringLiteral("Schnittmenge"),
                 QStringLiteral("Schnittmenge zwischen der aktuellen und der gespeicherten Auswahl bilden"));
  actStoreClear = MakeAction(QStringLiteral("Löschen"), QStringLiteral("Auswahlspeicher leeren"));
  FStorePopup->addAction(actStoreSave);
  FStorePopup->addSeparator();
  FStorePopup->addActions({actStoreRestore, actStoreAdd, actStoreSubtract, actStoreIntersect});
  FStorePopup->addSeparator();
  FStorePopup->addAction(actStoreClear);
  // One popup serves all ten stores, so the handlers read FStorePopupSlot when an item is chosen
  // instead of capturing a slot here. PrepareStorePopup must have set it before the popup opens.
  connect(actStoreSave, &QAction::triggered, this, [this] { StoreSave(*this, FStorePopupSlot); });
  connect(actStoreRestore, &QAction::triggered, this, [this] { StoreRestore(*this, FStorePopupSlot); });
  connect(actStoreAdd, &QAction::triggered, this, [this] { StoreCombine(*this, FStorePopupSlot, 0); });
  connect(actStoreSubtract, &QAction::triggered, this, [this] { StoreCombine(*this, FStorePopupSlot, 1); });
  connect(actStoreIntersect, &QAction::triggered, this, [this] { StoreCombine(*this, FStorePopupSlot, 2); });
  connect(actStoreClear, &QAction::triggered, this, [this] { StoreClear(*this, FStorePopupSlot); });
}

void TVindral_Main::CreateSelectionToolBar() {
  QToolBar* Bar = addToolBar(QStringLiteral("Select"));
  Bar->setObjectName(QStringLiteral("Select"));
  for (int K = 0; K < 10; ++K) {
    // Slots count from 0 in the code and from 1 on screen: slot 0 is shown as "Auswahlspeicher 1".
    QAction* A = MakeAction(QStringLiteral("Auswahlspeicher %1").arg(K + 1),
                            QStringLiteral("Auswahl zwischenspeichern/wiederherstellen"));
    A->setData(K);
    A->setIcon(StoreButtonIcon(K + 1, false));
    actSelectionStore[K] = A;
    auto* B = new QToolButton(Bar);
    B->setDefaultAction(A);
    B->setAutoRaise(true);
    FStoreButtons[K] = B;
    Bar->addWidget(B);
    // The popup opens at the button's lower left corner: (0, height) in the button's own
    // coordinates, turned into screen coordinates at the moment of the press, as the bar may have
    // moved since.
    connect(A, &QAction::triggered, this,
            [this, K, B] { SelectionStorePressed(K, B->mapToGlobal(QPoint(0, B->height()))); });
  }
}

void TVindral_Main::UpdateStoreButtons(TVindral_Child* D) {
  for (int K = 0; K < 10; ++K) {
    // A slot has no action until CreateSelectionToolBar has made it.
    if (!actSelectionStore[K]) continue;
    actSelectionStore[K]->setEnabled(D != nullptr);
    // Without a document each store shows as empty; with one, a non-null mask pointer marks a
    // filled slot. The ImageIndex property repeats the icon's state as 0 or 1.
    actSelectionStore[K]->setIcon(StoreButtonIcon(K + 1, D && D->SelectionStore(K)));
    actSelectionStore[K]->setProperty("ImageIndex", D && D->SelectionStore(K) ? 1 : 0);
  }
}

// ---- "A&uswahl" ------------------------------------------------------------------------

void SelectAll(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  TPxBitmap* B = D->View()->IEBitmap();
  D->View()->Model().SelectRect(0, 0, B->Width(), B->Height(), psoReplace);
  D->View()->SelectionChanged();
  D->RasterVectSelectionChange();
}

void SelectInvert(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  D->View()->InvertSelection();
  D->RasterVectSelectionChange();
}

void SelectNone(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  D->View()->DeSelect();
  D->View()->Update();
  D->RasterVectSelectionChange();
}

void SelectAdjust(TVindral_Main& M, int Tag) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  TRasterVect* V = D->View();
  TPxBitmap* B = V->IEBitmap();
  TPxMask* Mask = V->SelectionMask();
  // A selection counts only if its mask exists and is not empty; otherwise zeros stand in for its
  // bounds, so Mask is not read while null.
  const bool Has = V->HasSelection() && Mask && !Mask->IsEmpty();
  TAdjustRect R;
  // AdjustSelection decides whether the preset needs a selection and fits the image before
  // anything in the view changes, so both refusals leave the selection as it was.
  switch (AdjustSelection(Tag, B->Width(), B->Height(), Has, Has ? Mask->X1 : 0, Has ? Mask->Y1 : 0, Has ? Mask->X2 : 0,
                          Has ? Mask->Y2 : 0, R)) {
    case TAdjustResult::NeedsSelection:
      MessageDlg(&M, "Für diese Operation muß vorher eine Rechteckauswahl erstellt werden!", TMsgKind::Warning);
      return;
    case TAdjustResult::TooSmall:
      MessageDlg(&M, "Das Bild ist zu klein für diese Auswahl!", TMsgKind::Warning);
      return;
    case TAdjustResult::Ok:
      break;
  }
  EnsureSelectionMask(*D, 0, 0);
  // Width and height become the last column and row: Left 10 with Width 100 ends at 109.
  V->Model().SelectRect(R.Left, R.Top, R.Left + R.Width - 1, R.Top + R.Height - 1, psoReplace);
  V->SelectionChanged();
  V->Update();
  D->RasterVectSelectionChange();
  // The hook may be unset; the tool then stays as it is.
  if (CommandHooks().SelectTool) CommandHooks().SelectTool(kRectangleTool);
}

// ---- the store ---------------------------------------------------------------------------

void TVindral_Main::PrepareStorePopup(int Slot) {
  FStorePopupSlot = Slot;
  TVindral_Child* D = ActiveDocument();
  // Without a document both flags are false. The state of all six items follows from these two
  // flags.
  const TStorePopupState S = StorePopupState(
      {.SlotHoldsMask = D && D->SelectionStore(Slot), .ViewHasSelection = D && D->View()->HasSelection()});
  actStoreSave->setEnabled(S.Save);
  actStoreRestore->setEnabled(S.Restore);
  actStoreAdd->setEnabled(S.Add);
  actStoreSubtract->setEnabled(S.Subtract);
  actStoreIntersect->setEnabled(S.Intersect);
  actStoreClear->setEnabled(S.Clear);
}

void TVindral_Main::SelectionStorePressed(int Slot, const QPoint& Where) {
  // The slot indexes FStoreButtons and the document's stores, so anything outside 0 to 9 is turned
  // away before it is used.
  if (!ActiveDocument() || Slot < 0 || Slot > 9) return;
  PrepareStorePopup(Slot);
  QToolButton* B = FStoreButtons[Slot];
  if (B) B->setDown(true);
  // exec blocks until the popup closes, and the chosen item's handler runs within it; the button
  // therefore stays down for as long as the popup is open.
  FStorePopup->exec(Where);
  if (B) B->setDown(false);
}

void StoreSave(TVindral_Main& M, int Slot) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D || Slot < 0 || Slot > 9 || !D->View()->HasSelection()) return;
  // A reference to the document's own slot, so a mask made here stays with the document. It is
  // made at the first save and reused by later ones.
  auto& Store = D->SelectionStore(Slot);
  if (!Store) Store = std::make_unique<TPxMask>();
  CopyMask(*Store, *D->View()->SelectionMask());
  M.UpdateActions();
}

void StoreRestore(TVindral_Main& M, int Slot) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D || Slot < 0 || Slot > 9 || !D->SelectionStore(Slot)) return;
  // The outline of the selection before is no outline of the stored one.
  D->View()->Model().Deselect();
  // Deselect has to come before this, or it would throw away the selection just restored. The view
  // need not have had a selection.
  StoreRestoreInto(D->View()->Model().SelectionMask(), *D->SelectionStore(Slot));
  D->View()->SelectionChanged();
  D->View()->Update();
  D->RasterVectSelectionChange();
}

void StoreCombine(TVindral_Main& M, int Slot, int How) {
  TVindral_Child* D = M.ActiveDocument();
  // Both masks are dereferenced below, so a filled slot and a selection in the view are both
  // required.
  if (!D || Slot < 0 || Slot > 9 || !D->SelectionStore(Slot) || !D->View()->HasSelection()) return;
  TPxMask& View = *D->View()->SelectionMask();
  TPxMask& Stored = *D->SelectionStore(Slot);
  // The view's mask is passed first and the stored one second in each case; for a subtraction the
  // order decides what is taken from what. A value of How other than 0 or 1 intersects.
  if (How == 0)
    StoreAddTo(View, Stored);
  else if (How == 1)
    StoreSubtractFrom(View, Stored);
  else
    StoreIntersect(View, Stored);
  D->View()->Update();
}

void StoreClear(TVindral_Main& M, int Slot) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D || Slot < 0 || Slot > 9 || !D->SelectionStore(Slot)) return;
  // The empty pointer is what marks a slot as free for UpdateStoreButtons, StoreRestore and the
  // popup. The view's selection is untouched.
  D->SelectionStore(Slot).reset();
  M.UpdateActions();
}

}  // namespace vindral
