#pragma once
// TPxImagingAnnot: the Wang imaging annotations of an image (lines, text
// notes, embedded images drawn over a scanned page), read from and written to
// the binary block TIFF files carry in tag 32932. Each mark keeps its
// 164-byte attribute record byte for byte; only its type and font height are
// interpreted here, together with the data the format ties to the mark.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "platform/graphics/Types.h"

namespace vindral {

class TIOParamsVals;

class TPxImagingObject : public TObject {
 public:
  static constexpr int kAttributesSize = 164;
  std::string ClassName() const override { return "TPxImagingObject"; }

  // Mark type at offset 0; the font height (of the logical font record at
  // offset 48) at offset 48.
  std::array<uint8_t, kAttributesSize> Attributes{};
  std::vector<TPoint> Points;  // PointCount pairs of 32-bit x and y
  bool HasText = false;
  std::string Text;
  std::unique_ptr<TPxBitmap> Image;

  int PointCount() const { return static_cast<int>(Points.size()); }
  uint32_t MarkType() const;
  void SetMarkType(uint32_t Type);
  int32_t FontHeight() const;
  void SetFontHeight(int32_t Height);
  void Assign(const TPxImagingObject& Source);
};

class TPxImagingAnnot : public TObject {
 public:
  explicit TPxImagingAnnot(TIOParamsVals* Parent = nullptr) : FParent(Parent) {}
  ~TPxImagingAnnot() override { Clear(); }
  TPxImagingAnnot(const TPxImagingAnnot&) = delete;
  TPxImagingAnnot& operator=(const TPxImagingAnnot&) = delete;
  std::string ClassName() const override { return "TPxImagingAnnot"; }

  TIOParamsVals* Parent() const { return FParent; }
  std::vector<std::unique_ptr<TPxImagingObject>>& Objects() { return FObjects; }
  const std::vector<std::unique_ptr<TPxImagingObject>>& Objects() const { return FObjects; }
  bool UserChanged() const { return FUserChanged; }
  void SetUserChanged(bool Value) { FUserChanged = Value; }

  void Clear() { FObjects.clear(); }
  // A deep copy of Source's marks.
  void Assign(const TPxImagingAnnot* Source);
  // Adds the marks found in the block; marks already in the list stay. A
  // block that ends early keeps the marks read up to there.
  void LoadFromBuffer(const void* Buffer, int64_t Size);
  // The block of all marks; empty when there are none.
  std::vector<uint8_t> SaveToBuffer() const;

 private:
  TIOParamsVals* FParent = nullptr;
  std::vector<std::unique_ptr<TPxImagingObject>> FObjects;
  bool FUserChanged = false;
};

}  // namespace vindral
