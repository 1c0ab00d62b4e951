#pragma once
// TRasterMView: the multi-image thumbnail view. Slots in a grid of as many
// columns as fit, each a thumbnail with a frame and a caption, scrolled
// vertically; single or multiple selection shown as a coloured frame.

#include <QAbstractScrollArea>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/system/Colors.h"
#include "imaging/model/PxBitmap.h"

namespace vindral {

class TRasterMView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TRasterMView(QWidget* Parent = nullptr);
  ~TRasterMView() override;

  // ---- slots ------------------------------------------------------------------
  void Clear();
  // A new empty slot at the end; returns its index.
  int AppendImage();
  int ImageCount() const { return static_cast<int>(FSlots.size()); }
  void SetImageLink(int Index, void* Link);
  void* ImageLink(int Index) const;
  void SetImageCaption(int Index, const std::string& Caption);
  std::string ImageCaption(int Index) const;
  // The slot takes a copy of Image.
  void SetImage(int Index, TPxBitmap& Image);
  // The slot's bitmap (nullptr for an empty slot); ReleaseBitmap frees it.
  TPxBitmap* GetBitmap(int Index);
  void ReleaseBitmap(int Index);

  // ---- layout -----------------------------------------------------------------
  int ThumbWidth() const { return FThumbWidth; }
  int ThumbHeight() const { return FThumbHeight; }
  void SetThumbSize(int Width, int Height);
  int HorizBorder() const { return FHorizBorder; }
  int VertBorder() const { return FVertBorder; }
  void SetBorders(int Horizontal, int Vertical);
  int ThumbnailFrame() const { return FFrame; }
  void SetThumbnailFrame(int Value);
  int SelectionWidth() const { return FSelectionWidth; }
  void SetSelectionWidth(int Value);
  TColor SelectionColor() const { return FSelectionColor; }
  void SetSelectionColor(TColor Value);
  int ColumnCount() const;
  // The slot's rectangle in content coordinates (frame included).
  QRect SlotRect(int Index) const;
  // The slot at a viewport point, -1 for none.
  int SlotAt(QPoint Client) const;
  int ScrollY() const;
  void SetScrollY(int Y);

  // ---- selection --------------------------------------------------------------
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value) { FMultiSelect = Value; }
  // Adding mode: SelectImage adds to the selection instead of replacing it.
  bool AddingMode() const { return FAddingMode; }
  void SetAddingMode(bool Value) { FAddingMode = Value; }
  void SelectImage(int Index);
  void DeselectImage(int Index);
  void DeselectAll();
  bool IsSelected(int Index) const;
  std::vector<int> SelectedImages() const;
  // Scrolls so the slot's row lies in the middle of the view.
  void CenterImage(int Index);

  // ---- stored for the transition engine ----------------------------------------
  int TransitionEffect() const { return FTransitionEffect; }
  void SetTransitionEffect(int Value) { FTransitionEffect = Value; }
  int TransitionDuration() const { return FTransitionDuration; }
  void SetTransitionDuration(int Value) { FTransitionDuration = Value; }

  std::function<void(TRasterMView*, int Index)> OnImageSelect;
  // After a slot was drawn, with its rectangle in viewport coordinates.
  std::function<void(TRasterMView*, int Index, QPainter&, QRect)> OnImageDraw;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void scrollContentsBy(int DX, int DY) override;

 private:
  struct TSlot {
    std::unique_ptr<TPxBitmap> Image;
    QImage Thumb;  // the image fitted into the thumbnail, made on demand
    std::string Caption;
    void* Link = nullptr;
    bool Selected = false;
  };
  int CellWidth() const;
  int CellHeight() const;
  int CaptionHeight() const;
  void Relayout();
  const QImage& Thumb(TSlot& Slot);

  std::vector<TSlot> FSlots;
  int FThumbWidth = 80, FThumbHeight = 80, FHorizBorder = 10, FVertBorder = 10, FFrame = 10;
  int FSelectionWidth = 3;
  TColor FSelectionColor = 0x0000FF;
  bool FMultiSelect = true, FAddingMode = false;
  int FTransitionEffect = 0, FTransitionDuration = 1000;
  int FAnchor = -1;
};

}  // namespace vindral
