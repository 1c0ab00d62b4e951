#pragma once
// TFont: the font of a control as the windowing library describes it (name,
// height in pixels or size in points, style, colour, character set).

#include <QFont>
#include <QString>
#include <functional>

#include "script/image_api/VCLPersistent.h"

namespace vindral::vcl {

class TFont : public TPersistent {
  Q_OBJECT
  Q_PROPERTY(int Charset READ Charset WRITE SetCharset)
  Q_PROPERTY(int Color READ Color WRITE SetColor)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(int Size READ Size WRITE SetSize)
  Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)

 public:
  enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
  Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
  Q_FLAG(TFontStyles)

  Q_INVOKABLE explicit TFont(QObject* AOwner = nullptr) : TPersistent(AOwner) {}
  int Charset() const { return FCharset; }
  void SetCharset(int V);
  int Color() const { return FColor; }
  void SetColor(int V);
  // Negative: the character height in pixels; positive: the cell height.
  int Height() const { return FHeight; }
  void SetHeight(int V);
  QString Name() const { return FName; }
  void SetName(const QString& S);
  // In points at 96 pixels per inch.
  int Size() const;
  void SetSize(int V);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles A);
  // Takes every attribute of another font, with one change notice.
  void Assign(const TFont& ASource);
  // The Qt font to draw with.
  QFont ToQFont(const QFont& ABase) const;
  std::function<void()> OnChange;

 private:
  void Changed();
  int FCharset = 1;              // DEFAULT_CHARSET
  int FColor = int(0x80000008);  // clWindowText
  int FHeight = -11;
  QString FName = "MS Sans Serif";
  TFontStyles FStyle;
};

}  // namespace vindral::vcl

Q_DECLARE_OPERATORS_FOR_FLAGS(vindral::vcl::TFont::TFontStyles)
