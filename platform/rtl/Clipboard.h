#pragma once
// The clipboard as the image operations use it: open, empty, put blocks
// under named formats, list and read the formats it holds, close. Formats
// are MIME types ("image/png", "image/bmp") or the program's own names
// ("RASTER RAW FORMAT"). The system clipboard is QClipboard; tests and
// programs without a display install an in-memory one.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vindral {

class TClipboardPort {
 public:
  virtual ~TClipboardPort() = default;
  // False when the clipboard cannot be had; a successful Open is followed
  // by exactly one Close.
  virtual bool Open() = 0;
  // Publishes what was put since Empty.
  virtual void Close() = 0;
  virtual void Empty() = 0;
  // False when the clipboard refuses the block.
  virtual bool SetData(const std::string& Format, const void* Data, size_t Size) = 0;
  virtual std::vector<std::string> Formats() = 0;
  // False when the format is not there.
  virtual bool GetData(const std::string& Format, std::vector<uint8_t>& Data) = 0;
};

// The port in use: the installed one, else the system clipboard.
TClipboardPort& Clipboard();
// nullptr goes back to the system clipboard. The port is not owned.
void SetClipboardPort(TClipboardPort* Port);

// A stable number per format name for the life of the process (from $C000,
// as the system hands them out); 0 for an empty name.
unsigned RegisterClipboardFormat(const std::string& Name);

// QClipboard of the running QGuiApplication. Open tries 10 times, 20 ms
// apart, for an application to be there.
class TQtClipboard : public TClipboardPort {
 public:
  TQtClipboard();
  ~TQtClipboard() override;
  bool Open() override;
  void Close() override;
  void Empty() override;
  bool SetData(const std::string& Format, const void* Data, size_t Size) override;
  std::vector<std::string> Formats() override;
  bool GetData(const std::string& Format, std::vector<uint8_t>& Data) override;

 private:
  struct TPending;
  std::unique_ptr<TPending> FPending;
};

// A clipboard in memory. Blocks put after Empty become visible at Close.
class TMemoryClipboard : public TClipboardPort {
 public:
  bool Open() override;
  void Close() override;
  void Empty() override;
  bool SetData(const std::string& Format, const void* Data, size_t Size) override;
  std::vector<std::string> Formats() override;
  bool GetData(const std::string& Format, std::vector<uint8_t>& Data) override;

  // What a test sets up: a locked clipboard, refused blocks, offered data.
  bool Locked = false;
  bool RefuseSetData = false;
  void Offer(const std::string& Format, std::vector<uint8_t> Data) { FItems[Format] = std::move(Data); }
  bool IsOpen() const { return FOpen; }
  int OpenCount() const { return FOpenCount; }

 private:
  std::map<std::string, std::vector<uint8_t>> FItems, FPending;
  bool FOpen = false, FEmptied = false;
  int FOpenCount = 0;
};

}  // namespace vindral
