#pragma once
// The windowing library's picture: a graphic of whichever class is
// registered for a file's extension. Graphic classes register their
// extensions with a description (the file dialogs' filter texts); a picture
// loading a file creates the class of the file's extension and lets it read
// the file. Progress of a load arrives through OnProgress.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Types.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vindral {

class TBitmap;

enum class TProgressStage : uint8_t { psStarting, psRunning, psEnding };

using TProgressEvent = std::function<void(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                                          const TRect& R, const std::string& Msg)>;

// What a picture can hold: a graphic that loads itself from a stream.
class TGraphic {
 public:
  virtual ~TGraphic() = default;
  virtual std::string GraphicClassName() const = 0;
  virtual void LoadFromStream(TStream& Stream) = 0;
  // Opens the file shared for reading and calls LoadFromStream.
  virtual void LoadFromFile(const std::string& FileName);
  virtual void SaveToStream(TStream& Stream) = 0;
  void SaveToFile(const std::string& FileName);
  virtual int GraphicWidth() const = 0;
  virtual int GraphicHeight() const = 0;
  virtual bool GraphicEmpty() const { return GraphicWidth() == 0 || GraphicHeight() == 0; }
  // The pixels of a raster graphic; nullptr for vector graphics.
  virtual TBitmap* AsBitmap() { return nullptr; }

  TProgressEvent OnProgress;

 protected:
  void Progress(TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect& R,
                const std::string& Msg) {
    if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
  }
};

// A graphic class as the registry knows it: its name and how to make one.
struct TGraphicClassInfo {
  std::string ClassName;
  std::function<std::unique_ptr<TGraphic>()> Create;
};
using TGraphicClass = const TGraphicClassInfo*;

struct TPictureFileFormat {
  std::string Extension;  // without the dot, as registered
  std::string Description;
  TGraphicClass GraphicClass = nullptr;
};

class TPicture {
 public:
  // Registering an extension again replaces its entry (extensions compare
  // ignoring ASCII letter case).
  static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                 TGraphicClass GraphicClass);
  // Removes every extension of the class.
  static void UnregisterGraphicClass(TGraphicClass GraphicClass);
  // The class of an extension (with or without its dot), or nullptr.
  static TGraphicClass GraphicClassFor(const std::string& Extension);
  static std::string FileFormatDescription(const std::string& Extension);
  static std::vector<TPictureFileFormat> FileFormats();

  // Loads the file with the class registered for its extension; an unknown
  // extension raises EInvalidGraphic. A failed load leaves the picture empty.
  void LoadFromFile(const std::string& FileName);
  void Clear() { FGraphic.reset(); }
  TGraphic* Graphic() const { return FGraphic.get(); }
  int Width() const { return FGraphic ? FGraphic->GraphicWidth() : 0; }
  int Height() const { return FGraphic ? FGraphic->GraphicHeight() : 0; }

  TProgressEvent OnProgress;

 private:
  std::unique_ptr<TGraphic> FGraphic;
};

}  // namespace vindral
