#pragma once
// The band "Ebenen" of the tool panel: the layers of the active document
// from the top down, each with its visibility box, name and transparency,
// and the layer commands (new, delete, mask mode, copy). The list is
// rebuilt from the document after every change; a row keeps only the
// layer it shows.

#include <QTreeWidget>
#include <QWidget>

namespace vindral {

class TPxLayer;
class TQHNumEdit;
class TVSTEditor;
class TVindral_Child;
class TVindral_Main;

class TLayerTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TLayerTree(QWidget* Parent = nullptr);
  std::function<bool(QTreeWidgetItem* Row)> CanDrag;
  std::function<bool(QTreeWidgetItem* Dragged, QTreeWidgetItem* Target)> CanDrop;
  std::function<void(QTreeWidgetItem* Dragged, QTreeWidgetItem* Target)> OnDrop;

 protected:
  void startDrag(Qt::DropActions Actions) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  QTreeWidgetItem* FDragged = nullptr;
};

class TLayerBand : public QWidget {
  Q_OBJECT

 public:
  explicit TLayerBand(TVindral_Main* Main, QWidget* Parent = nullptr);

  TLayerTree* Tree() const { return FTree; }
  TQHNumEdit* TransparencyEdit() const { return FTransparency; }
  TVSTEditor* Editor() const { return FEditor; }

  // Rebuilds the list from the active document (empty without one).
  void FillLayerList();
  // The layer a row shows.
  TPxLayer* RowLayer(QTreeWidgetItem* Row) const;
  QTreeWidgetItem* RowOfLayer(const TPxLayer* Layer) const;

  // The layer commands on the active document.
  void LayerNew();
  void LayerDelete();
  void LayerClone();
  void LayerMask(bool Down);

  // The drag rules: a drag starts on any row but the background layer's
  // and only with more than one layer; a drop goes onto another layer, not
  // the background layer.
  bool CanDragRow(QTreeWidgetItem* Row) const;
  bool CanDropOn(QTreeWidgetItem* Dragged, QTreeWidgetItem* Target) const;
  void DropOn(QTreeWidgetItem* Dragged, QTreeWidgetItem* Target);

 private:
  TVindral_Child* Document() const;
  void RowSelected(QTreeWidgetItem* Row);
  void RowChecked(QTreeWidgetItem* Row);
  void TransparencyChanged();

  TVindral_Main* FMain;
  TLayerTree* FTree;
  TQHNumEdit* FTransparency;
  TVSTEditor* FEditor;
  bool FFilling = false;
};

}  // namespace vindral
