/*
 * Shows the layers of the active document as a list and turns clicks, edits and drags in it into
 * calls on the document's view. The tree only notices drags and drops and asks the band through
 * its three callbacks; the band holds the rules and does the work. Rows carry a bare layer
 * pointer, so after a change to the layer stack FillLayerList has to rebuild the list before a row
 * is used again. FFilling is raised while code writes to the widgets, so that their change signals
 * are not taken for user input.
 */
#include "app/shell/LayerBand.h"

#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/shell/ShellDialogs.h"
#include "app/shell/VSTEdit.h"
#include "foundation/controls/QHNumEdit.h"

namespace vindral {

namespace {
// The item data role that holds a row's layer pointer as an integer.
constexpr int kLayerRole = Qt::UserRole + 1;
}

// ---- the list -------------------------------------------------------------------

TLayerTree::TLayerTree(QWidget* Parent) : QTreeWidget(Parent) {
  setColumnCount(2);
  setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Tr.")});
  // The names take the room the transparency column leaves: "Hintergrund"
  // and "Ebene 1" are not cut.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  headerItem()->setTextAlignment(1, Qt::AlignRight);
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::SelectedClicked);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::InternalMove);
}

// The base call runs the drag in its own event loop and returns only after the drop or a cancel,
// so FDragged is set exactly while the handlers below need it. Without a CanDrag callback each row
// may be dragged.
void TLayerTree::startDrag(Qt::DropActions Actions) {
  QTreeWidgetItem* Row = currentItem();
  if (!Row || (CanDrag && !CanDrag(Row))) return;
  FDragged = Row;
  QTreeWidget::startDrag(Actions);
  FDragged = nullptr;
}

void TLayerTree::dragEnterEvent(QDragEnterEvent* Event) {
  if (Event->source() != this) {
    Event->ignore();
    return;
  }
  QTreeWidget::dragEnterEvent(Event);
}

// The base call comes first because it works out dropIndicatorPosition for this pointer place; its
// verdict is then replaced. A place between two rows is refused, since a move needs a target
// layer.
void TLayerTree::dragMoveEvent(QDragMoveEvent* Event) {
  QTreeWidget::dragMoveEvent(Event);
  QTreeWidgetItem* Target = itemAt(Event->position().toPoint());
  const bool OnRow = dropIndicatorPosition() == QAbstractItemView::OnItem;
  if (Event->source() != this || !OnRow || !CanDrop || !CanDrop(FDragged, Target))
    Event->ignore();
  else
    Event->acceptProposedAction();
}

// With IgnoreAction as the result the drag does not end as a move, so the base class does not
// delete the dragged row on its own.
void TLayerTree::dropEvent(QDropEvent* Event) {
  QTreeWidgetItem* Target = itemAt(Event->position().toPoint());
  // The list never moves rows itself: the view moves the layer and the
  // list is rebuilt from it.
  Event->setDropAction(Qt::IgnoreAction);
  Event->accept();
  // The rule is asked again for the row under the release point. OnDrop may rebuild the list, so
  // neither row is used after it.
  if (Event->source() == this && CanDrop && CanDrop(FDragged, Target) && OnDrop) OnDrop(FDragged, Target);
}

// ---- the band -----------------------------------------------------------------------

TLayerBand::TLayerBand(TVindral_Main* Main, QWidget* Parent) : QWidget(Parent), FMain(Main) {
  auto* Box = new QVBoxLayout(this);
  Box->setContentsMargins(2, 2, 2, 2);
  auto* Buttons = new QHBoxLayout;
  // The main window must have made these actions before the band. The buttons take text, tip,
  // enabled state and tick from them.
  for (QAction* A : {Main->actLayerNew, Main->actLayerDelete, Main->actLayerMask, Main->actLayerClone}) {
    auto* B = new QToolButton(this);
    B->setDefaultAction(A);
    B->setAutoRaise(true);
    Buttons->addWidget(B);
  }
  Buttons->addStretch();
  Buttons->addWidget(new QLabel(QStringLiteral("Transp.:"), this));
  FTransparency = new TQHNumEdit(this);
  FTransparency->SetMinValue(0);
  FTransparency->SetMaxValue(255);
  FTransparency->SetCheckMinValue(true);
  FTransparency->SetCheckMaxValue(true);
  FTransparency->SetPrecision(0);
  FTransparency->setFixedWidth(56);
  Buttons->addWidget(FTransparency);
  Box->addLayout(Buttons);
  FTree = new TLayerTree(this);
  FTree->setMinimumHeight(120);
  Box->addWidget(FTree);

  FEditor = new TVSTEditor(this);
  // Only names can be edited, and not that of a background layer, which sits at index 0.
  FEditor->CanEdit = [this](const QModelIndex& Index) {
    TVindral_Child* D = Document();
    if (!D || Index.column() != 0) return false;
    TPxLayer* L = RowLayer(FTree->topLevelItem(Index.row()));
    return L && !(D->HasBackgroundLayer() && D->View()->Model().IndexOfLayer(L) == 0);
  };
  // The name is read back so that the row shows what the document stored. setText raises
  // itemChanged for column 0, which RowChecked would otherwise treat as a click on the box.
  FEditor->OnNewText = [this](const QModelIndex& Index, const QString& Text) {
    TVindral_Child* D = Document();
    QTreeWidgetItem* Row = FTree->topLevelItem(Index.row());
    if (!D || !Row) return;
    D->SetLayerName(RowLayer(Row), Text.toStdString());
    FFilling = true;
    Row->setText(0, QString::fromStdString(D->LayerName(RowLayer(Row))));
    FFilling = false;
  };
  FTree->setItemDelegateForColumn(0, FEditor);
  FTree->CanDrag = [this](QTreeWidgetItem* Row) { return CanDragRow(Row); };
  FTree->CanDrop = [this](QTreeWidgetItem* A, QTreeWidgetItem* B) { return CanDropOn(A, B); };
  FTree->OnDrop = [this](QTreeWidgetItem* A, QTreeWidgetItem* B) { DropOn(A, B); };

  connect(FTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Row) {
    if (!FFilling) RowSelected(Row);
  });
  connect(FTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Row, int Column) {
    if (!FFilling && Column == 0) RowChecked(Row);
  });
  FTransparency->OnChange = [this](QObject*) {
    if (!FFilling) TransparencyChanged();
  };
}

TVindral_Child* TLayerBand::Document() const {
  return FMain->ActiveDocument();
}

// The stored pointer is not checked, so a row is good only as long as its layer lives. A null row
// gives null.
TPxLayer* TLayerBand::RowLayer(QTreeWidgetItem* Row) const {
  return Row ? reinterpret_cast<TPxLayer*>(Row->data(0, kLayerRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem* TLayerBand::RowOfLayer(const TPxLayer* Layer) const {
  for (int I = 0; I < FTree->topLevelItemCount(); ++I)
    if (RowLayer(FTree->topLevelItem(I)) == Layer) return FTree->topLevelItem(I);
  return nullptr;
}

// Replaces every row object, so no row pointer may be kept across this call. Painting is off and
// FFilling on until the end.
void TLayerBand::FillLayerList() {
  FFilling = true;
  FTree->setUpdatesEnabled(false);
  FTree->clear();
  TVindral_Child* D = Document();
  if (D) {
    VUvidaZaDaze* V = D->View();
    QTreeWidgetItem* Current = nullptr;
    // Layers are counted from the bottom, rows from the top: of three layers, rows 0, 1 and 2 show
    // layers 2, 1 and 0.
    for (int I = V->LayerCount() - 1; I >= 0; --I) {
      TPxLayer* L = V->Layer(I);
      auto* Row = new QTreeWidgetItem(FTree);
      Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable |
                    Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
      Row->setData(0, kLayerRole, QVariant::fromValue(reinterpret_cast<quintptr>(L)));
      Row->setCheckState(0, L->Visible() ? Qt::Checked : Qt::Unchecked);
      Row->setText(0, QString::fromStdString(D->LayerName(L)));
      Row->setText(1, QString::number(L->Transparency()));
      Row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
      if (I == 0 && D->HasBackgroundLayer()) {
        QFont F = Row->font(0);
        F.setItalic(true);
        Row->setFont(0, F);
        Row->setFont(1, F);
      }
      if (I == V->CurrentLayerIndex()) Current = Row;
    }
    if (Current) {
      FTree->setCurrentItem(Current);
      Current->setSelected(true);
      FTransparency->SetValue(RowLayer(Current)->Transparency());
    }
    // A changed tick raises toggled, which comes back through LayerMask and sets the mode the
    // document already has.
    FMain->actLayerMask->setChecked(D->MaskMode());
  }
  FTree->setUpdatesEnabled(true);
  FFilling = false;
}

// Picking a row makes its layer current and also visible, because the current layer may not be
// hidden. A layer that is current already, or not found in the model, changes nothing.
void TLayerBand::RowSelected(QTreeWidgetItem* Row) {
  TVindral_Child* D = Document();
  TPxLayer* L = RowLayer(Row);
  if (!D || !L) return;
  VUvidaZaDaze* V = D->View();
  const int Index = V->Model().IndexOfLayer(L);
  if (Index < 0 || Index == V->CurrentLayerIndex()) return;
  V->SetCurrentLayer(Index);
  L->SetVisible(true);
  V->Update();
  FFilling = true;
  Row->setCheckState(0, Qt::Checked);
  FTransparency->SetValue(L->Transparency());
  FFilling = false;
}

// Clearing the box of the current layer is undone by ticking it again, and the layer itself is not
// touched.
void TLayerBand::RowChecked(QTreeWidgetItem* Row) {
  TVindral_Child* D = Document();
  TPxLayer* L = RowLayer(Row);
  if (!D || !L) return;
  VUvidaZaDaze* V = D->View();
  const bool Checked = Row->checkState(0) == Qt::Checked;
  if (V->Model().IndexOfLayer(L) == V->CurrentLayerIndex()) {
    // The current layer stays visible.
    if (!Checked) {
      FFilling = true;
      Row->setCheckState(0, Qt::Checked);
      FFilling = false;
    }
    return;
  }
  L->SetVisible(Checked);
  V->Update();
}

// Acts on the current layer, then rebuilds the list so that the number column follows. The rebuild
// writes the edit field under FFilling, so this method is not entered again.
void TLayerBand::TransparencyChanged() {
  TVindral_Child* D = Document();
  if (!D) return;
  VUvidaZaDaze* V = D->View();
  V->Model().CurrentLayer()->SetTransparency(FTransparency->AsInteger());
  V->Update();
  FillLayerList();
}

// Together with CanDropOn this keeps a background layer at index 0: no move starts there or goes
// there.
bool TLayerBand::CanDragRow(QTreeWidgetItem* Row) const {
  TVindral_Child* D = Document();
  TPxLayer* L = RowLayer(Row);
  if (!D || !L) return false;
  VUvidaZaDaze* V = D->View();
  if (V->LayerCount() <= 1) return false;
  return !(D->HasBackgroundLayer() && V->Model().IndexOfLayer(L) == 0);
}

// Target is null when the pointer is below the last row; RowLayer then gives null and the drop is
// refused.
bool TLayerBand::CanDropOn(QTreeWidgetItem* Dragged, QTreeWidgetItem* Target) const {
  TVindral_Child* D = Document();
  TPxLayer* From = RowLayer(Dragged);
  TPxLayer* To = RowLayer(Target);
  if (!D || !From || !To || From == To) return false;
  return !(D->HasBackgroundLayer() && D->View()->Model().IndexOfLayer(To) == 0);
}

// Rows and layers run in opposite directions, so the indices are looked up from the layer pointers
// and not taken from row numbers.
void TLayerBand::DropOn(QTreeWidgetItem* Dragged, QTreeWidgetItem* Target) {
  TVindral_Child* D = Document();
  if (!D || !CanDropOn(Dragged, Target)) return;
  VUvidaZaDaze* V = D->View();
  const int From = V->Model().IndexOfLayer(RowLayer(Dragged));
  const int To = V->Model().IndexOfLayer(RowLayer(Target));
  if (From < 0 || To < 0) return;
  V->MoveLayer(From, To);
  V->Update();
  FillLayerList();
}

// ---- commands ---------------------------------------------------------------------------

void TLayerBand::LayerNew() {
  TVindral_Child* D = Document();
  if (!D) return;
  VUvidaZaDaze* V = D->View();
  // The lock must be given back on the failing path too, before the exception goes on.
  V->LockUpdate();
  TPxLayer* L = nullptr;
  try {
    L = V->Layer(V->AddLayer());
    L->Bitmap()->GetAlphaChannel()->Fill(0);
  } catch (...) {
    V->UnlockUpdate();
    throw;
  }
  V->UnlockUpdate();
  // A counter at 2 names the new layer "Ebene 3". LayerDelete does not lower the counter, so
  // deleting a layer does not free its number.
  D->SetLayerCounter(D->LayerCounter() + 1);
  D->LayerNames().emplace_back("Ebene " + std::to_string(D->LayerCounter()), L);
  FillLayerList();
  D->RasterVectImageChange();
}

void TLayerBand::LayerClone() {
  TVindral_Child* D = Document();
  if (!D) return;
  VUvidaZaDaze* V = D->View();
  // Name and source layer are fetched before AddLayer, so they do not depend on which layer is
  // current afterwards.
  const std::string Name = D->LayerNameAt(V->CurrentLayerIndex());
  TPxLayer* Old = V->Model().CurrentLayer();
  V->LockUpdate();
  TPxLayer* L = nullptr;
  try {
    L = V->Layer(V->AddLayer());
    L->Bitmap()->AssignImage(*Old->Bitmap());
    // The alpha channel is a bitmap of its own and needs its own copy, made only where the source
    // has one.
    if (Old->Bitmap()->HasAlphaChannel())
      L->Bitmap()->GetAlphaChannel()->AssignImage(*Old->Bitmap()->GetAlphaChannel());
  } catch (...) {
    V->UnlockUpdate();
    throw;
  }
  V->UnlockUpdate();
  D->LayerNames().emplace_back(Name + " Kopie", L);
  FillLayerList();
  D->RasterVectImageChange();
}

void TLayerBand::LayerDelete() {
  TVindral_Child* D = Document();
  if (!D) return;
  VUvidaZaDaze* V = D->View();
  if (V->LayerCount() <= 1) {
    MessageDlg(FMain, "Die letzte Ebene kann nicht gelöscht werden!", TMsgKind::Warning);
    return;
  }
  // At least two layers exist from here on, which the choice of the next current layer relies on.
  const int C = V->CurrentLayerIndex();
  if (D->HasBackgroundLayer() && C == 0) {
    MessageDlg(FMain, "Die Hintergrundebene kann nicht gelöscht werden!", TMsgKind::Warning);
    return;
  }
  if (MessageDlg(FMain, "Aktuelle Ebene löschen?", TMsgKind::Confirmation, QMessageBox::Yes | QMessageBox::No) !=
      QMessageBox::Yes)
    return;
  TPxLayer* L = V->Layer(C);
  auto& Names = D->LayerNames();
  // The name entry refers to the layer by pointer, so it is found and erased while the layer still
  // exists.
  const int At = D->LayerNameIndex(L);
  if (At >= 0) Names.erase(Names.begin() + At);
  // The neighbour becomes current before the removal: 3 gives 2, and 0 gives 1. The index of L is
  // then looked up afresh.
  V->SetCurrentLayer(C == 0 ? 1 : C - 1);
  V->RemoveLayer(V->Model().IndexOfLayer(L));
  V->Update();
  FillLayerList();
  D->RasterVectImageChange();
}

void TLayerBand::LayerMask(bool Down) {
  if (TVindral_Child* D = Document()) D->SetMaskMode(Down);
}

}  // namespace vindral
