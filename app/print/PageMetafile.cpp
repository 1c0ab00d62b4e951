/*
 * Records drawing calls as a list of operations that can be replayed, turned into bytes and
 * rebuilt from them. The drawing methods append to FOps in call order, while texts, fonts and
 * images go to side tables the operations refer to by index. Play walks that list without checking
 * an index, so Load must refuse bytes whose text or image operations point outside their tables.
 * TPageList runs Save, Clear and Load on the same object to move a page out and back, and Modified
 * tells it whether the bytes saved earlier still match.
 */
#include "app/print/PageMetafile.h"

#include <QDataStream>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QIODevice>
#include <QRawFont>

namespace vindral {

namespace {

constexpr quint32 PageMagic = 0x56504731;  // "VPG1"

// The header is three 32-bit numbers, 12 bytes, which is the least size Load assumes for an image.
// Both formats kept here use 4 bytes a pixel, so a row is always width * 4 bytes, without any
// padding the image has in memory.
void WriteImage(QDataStream& Out, const QImage& Image) {
  // Raw rows: pages are written and read often, and encoding a photograph
  // as PNG each time would cost far more than the disk space it saves.
  const QImage Rgb =
      Image.format() == QImage::Format_ARGB32 || Image.format() == QImage::Format_RGB32
          ? Image
          : Image.convertToFormat(Image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  Out << qint32(Rgb.width()) << qint32(Rgb.height()) << qint32(Rgb.format());
  for (int Y = 0; Y < Rgb.height(); ++Y)
    Out.writeRawData(reinterpret_cast<const char*>(Rgb.constScanLine(Y)), Rgb.width() * 4);
}

bool ReadImage(QDataStream& In, QImage& Image) {
  qint32 W = 0, H = 0, Format = 0;
  In >> W >> H >> Format;
  if (In.status() != QDataStream::Ok || W < 0 || H < 0 || W > 100000 || H > 100000) return false;
  // Only the two formats WriteImage produces pass, because the row reads below rely on 4 bytes a
  // pixel.
  if (Format != QImage::Format_ARGB32 && Format != QImage::Format_RGB32) return false;
  if (W == 0 || H == 0) {
    Image = QImage();
    return true;
  }
  Image = QImage(W, H, static_cast<QImage::Format>(Format));
  // QImage is null when its memory could not be allocated; scanLine must not be reached then.
  if (Image.isNull()) return false;
  for (int Y = 0; Y < H; ++Y)
    if (In.readRawData(reinterpret_cast<char*>(Image.scanLine(Y)), W * 4) != W * 4) return false;
  return true;
}

}  // namespace

// Returns the table entry of an equal font, or adds one. The search runs from the newest entry
// back, since a page tends to repeat the font used last. Equal fonts sharing one index is what
// lets Play skip setFont and build a raw font once for each entry.
int TPageMetafile::FontIndex(const QFont& Font) {
  for (size_t I = FFonts.size(); I-- > 0;)
    if (FFonts[I] == Font) return static_cast<int>(I);
  FFonts.push_back(Font);
  return static_cast<int>(FFonts.size() - 1);
}

void TPageMetafile::FillRect(const QRect& Rect, const QColor& Color) {
  if (Rect.isEmpty()) return;
  FOps.push_back({okFill, Rect, Color});
  Modified = true;
}

void TPageMetafile::DrawText(int X, int Y, const QString& Text, const QFont& Font, const QColor& Color) {
  if (Text.isEmpty()) return;
  // Only the position matters for text; the size stays 0 and Play reads just x and y.
  TOp Op{okText, QRect(X, Y, 0, 0), Color};
  FTexts.push_back(Text);
  Op.Index = static_cast<int>(FTexts.size() - 1);
  Op.Font = FontIndex(Font);
  FOps.push_back(Op);
  Modified = true;
}

void TPageMetafile::DrawLine(const QPoint& From, const QPoint& To, int PenWidth, const QColor& Color) {
  // The end point travels in the width and height of the rectangle: a line from (10, 20) to (110,
  // 20) is kept as x 10, y 20, width 110, height 20. Play must read it back the same way.
  TOp Op{okLine, QRect(From.x(), From.y(), To.x(), To.y()), Color};
  Op.PenWidth = PenWidth;
  FOps.push_back(Op);
  Modified = true;
}

void TPageMetafile::DrawImage(const QRect& Dest, const QImage& Image) {
  if (Dest.isEmpty() || Image.isNull()) return;
  TOp Op{okImage, Dest, QColor()};
  FImages.push_back(Image);
  Op.Index = static_cast<int>(FImages.size() - 1);
  FOps.push_back(Op);
  Modified = true;
}

// The clip is recorded as an operation, so it holds for what is drawn after it until the next
// SetClipRect or ClearClip. An empty rectangle is recorded too, unlike in FillRect.
void TPageMetafile::SetClipRect(const QRect& Rect) {
  FOps.push_back({okClip, Rect, QColor()});
  Modified = true;
}

void TPageMetafile::ClearClip() {
  FOps.push_back({okNoClip, QRect(), QColor()});
  Modified = true;
}

namespace {

// Plain Latin text is drawn as the font's own glyphs side by side, as the
// system's text output draws it (no ligatures, no kerning): that is what
// the page printer measured, and it spares laying the text out again on
// every device it is played on.
bool PlainText(const QString& Text) {
  // Accepts codes 32 to 255, so umlauts count as plain, while a tab or the euro sign (U+20AC)
  // sends the whole text to Qt's own layout.
  for (QChar C : Text)
    if (C.unicode() < 32 || C.unicode() >= 256) return false;
  return true;
}

// Needs the painter's font and pen set beforehand, as Play does, because the fallback draws with
// the painter's font. At is the start of the base line in both branches.
void DrawPlainText(QPainter& Painter, const QRawFont& Font, const QPoint& At, const QString& Text) {
  QList<quint32> Glyphs = Font.glyphIndexesForString(Text);
  for (quint32 Glyph : Glyphs)
    if (Glyph == 0) {
      Painter.drawText(At, Text);  // a character the font lacks: Qt finds a substitute
      return;
    }
  QList<QPointF> Advances = Font.advancesForGlyphIndexes(Glyphs);
  QList<QPointF> Positions(Glyphs.size());
  qreal X = 0;
  // Each glyph starts where the advances before it end: advances of 10, 6 and 8 give the positions
  // 0, 10 and 16.
  for (qsizetype I = 0; I < Glyphs.size(); ++I) {
    Positions[I] = QPointF(X, 0);
    X += Advances[I].x();
  }
  QGlyphRun Run;
  Run.setRawFont(Font);
  Run.setGlyphIndexes(Glyphs);
  Run.setPositions(Positions);
  Painter.drawGlyphRun(At, Run);
}

}  // namespace

// The state save and restore around the loop gives the caller back its pen, font and clip. The
// caller's clip is noted first, because clips on the page may narrow it but must not widen it.
void TPageMetafile::Play(QPainter& Painter) const {
  Painter.save();
  std::vector<QRawFont> RawFonts(FFonts.size());
  const QTransform Base = Painter.transform();
  const bool BaseClip = Painter.hasClipping();
  const QRegion BaseRegion = Painter.clipRegion();
  int LastFont = -1;
  for (const TOp& Op : FOps) {
    switch (Op.Kind) {
      case okFill:
        Painter.fillRect(Op.Rect, Op.Color);
        break;
      case okText: {
        if (Op.Font != LastFont) {
          Painter.setFont(FFonts[static_cast<size_t>(Op.Font)]);
          LastFont = Op.Font;
        }
        Painter.setPen(Op.Color);
        const QString& Text = FTexts[static_cast<size_t>(Op.Index)];
        const QFont& Font = FFonts[static_cast<size_t>(Op.Font)];
        // The glyph run built by DrawPlainText carries no underline or strike-out, so fonts with
        // either go through drawText.
        if (PlainText(Text) && !Font.underline() && !Font.strikeOut()) {
          QRawFont& Raw = RawFonts[static_cast<size_t>(Op.Font)];
          if (!Raw.isValid()) Raw = QRawFont::fromFont(Font);
          if (Raw.isValid()) {
            DrawPlainText(Painter, Raw, QPoint(Op.Rect.x(), Op.Rect.y()), Text);
            break;
          }
        }
        Painter.drawText(QPoint(Op.Rect.x(), Op.Rect.y()), Text);
        break;
      }
      case okLine:
        // Flat caps end the line exactly at its two points; square or round ones would add half
        // the pen width at each end.
        Painter.setPen(QPen(Op.Color, Op.PenWidth, Qt::SolidLine, Qt::FlatCap));
        Painter.drawLine(Op.Rect.x(), Op.Rect.y(), Op.Rect.width(), Op.Rect.height());
        break;
      case okImage:
        Painter.drawImage(Op.Rect, FImages[static_cast<size_t>(Op.Index)]);
        break;
      case okClip:
        // The clip is given in page pixels, whatever the painter's transform.
        Painter.setTransform(Base);
        // The caller's clip is put back before the new rectangle is applied, so that a page clip
        // replaces the previous one instead of being intersected with it.
        if (BaseClip)
          Painter.setClipRegion(BaseRegion);
        else
          Painter.setClipping(false);
        Painter.setClipRect(Op.Rect, BaseClip ? Qt::IntersectClip : Qt::ReplaceClip);
        break;
      case okNoClip:
        if (BaseClip)
          Painter.setClipRegion(BaseRegion);
        else
          Painter.setClipping(false);
        break;
    }
  }
  Painter.restore();
}

// Width, Height and Modified stay as they are, so an emptied page still knows its size. TPageList
// calls this only once the page's bytes are in the swap file.
void TPageMetafile::Clear() {
  FOps = {};
  FTexts = {};
  FFonts = {};
  FImages = {};
}

QByteArray TPageMetafile::Save() const {
  QByteArray Bytes;
  QDataStream Out(&Bytes, QIODevice::WriteOnly);
  // Qt's encoding of fonts and colours depends on the stream version, so Load has to set the same
  // one.
  Out.setVersion(QDataStream::Qt_6_0);
  Out << PageMagic << qint32(Width) << qint32(Height);
  Out << quint32(FFonts.size());
  for (const QFont& Font : FFonts) Out << Font;
  Out << quint32(FTexts.size());
  for (const QString& Text : FTexts) Out << Text;
  Out << quint32(FImages.size());
  for (const QImage& Image : FImages) WriteImage(Out, Image);
  // The operations come last so that Load already has the complete tables when it checks their
  // indexes.
  Out << quint32(FOps.size());
  for (const TOp& Op : FOps)
    Out << quint8(Op.Kind) << Op.Rect << Op.Color << qint32(Op.Index) << qint32(Op.Font) << qint32(Op.PenWidth);
  return Bytes;
}

// Everything is read into a separate page that replaces this one only at the end, so a refused
// input leaves the object unchanged. The order of reads must mirror Save exactly.
bool TPageMetafile::Load(const QByteArray& Bytes) {
  QDataStream In(Bytes);
  In.setVersion(QDataStream::Qt_6_0);
  quint32 Magic = 0, Count = 0;
  qint32 W = 0, H = 0;
  In >> Magic >> W >> H;
  if (In.status() != QDataStream::Ok || Magic != PageMagic) return false;
  TPageMetafile Page;
  Page.Width = W;
  Page.Height = H;
  // Every count is checked against the bytes that are left.
  auto Fits = [&](quint32 N, qint64 Least) { return Least * N <= Bytes.size() - In.device()->pos(); };
  In >> Count;
  // Least is a lower bound for one entry, not its real size. With 100 bytes left, 9 images of at
  // least 12 bytes would need 108 and are refused before any is read.
  if (!Fits(Count, 4)) return false;
  for (quint32 I = 0; I < Count && In.status() == QDataStream::Ok; ++I) {
    QFont Font;
    In >> Font;
    Page.FFonts.push_back(Font);
  }
  In >> Count;
  if (!Fits(Count, 4)) return false;
  for (quint32 I = 0; I < Count && In.status() == QDataStream::Ok; ++I) {
    QString Text;
    In >> Text;
    Page.FTexts.push_back(Text);
  }
  In >> Count;
  if (!Fits(Count, 12)) return false;
  for (quint32 I = 0; I < Count; ++I) {
    QImage Image;
    if (!ReadImage(In, Image)) return false;
    Page.FImages.push_back(Image);
  }
  In >> Count;
  if (!Fits(Count, 13)) return false;
  for (quint32 I = 0; I < Count && In.status() == QDataStream::Ok; ++I) {
    quint8 Kind = 0;
    TOp Op{okFill, QRect(), QColor()};
    qint32 Index = 0, Font = 0, Pen = 0;
    In >> Kind >> Op.Rect >> Op.Color >> Index >> Font >> Pen;
    // Checked before the cast, so that Play meets known kinds only.
    if (Kind > okNoClip) return false;
    Op.Kind = static_cast<TOpKind>(Kind);
    Op.Index = Index;
    Op.Font = Font;
    Op.PenWidth = Pen;
    if (Op.Kind == okText &&
        (Index < 0 || size_t(Index) >= Page.FTexts.size() || Font < 0 || size_t(Font) >= Page.FFonts.size()))
      return false;
    if (Op.Kind == okImage && (Index < 0 || size_t(Index) >= Page.FImages.size())) return false;
    Page.FOps.push_back(Op);
  }
  // The loops for fonts, texts and operations merely stop when the stream runs short; this is
  // where such input is rejected.
  if (In.status() != QDataStream::Ok) return false;
  // A new page starts out as modified; one just read equals its bytes and need not be saved again.
  Page.Modified = false;
  *this = std::move(Page);
  return true;
}

}  // namespace vindral
