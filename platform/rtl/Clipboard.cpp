/*
 * Gives the program one clipboard interface with two implementations, the desktop's through Qt and
 * one in memory. Clipboard returns the port that was set, or else the Qt one. Writing runs Open,
 * Empty, SetData for each format, Close: the data collect in a pending set and are published on
 * Close. Reading looks only at what is published, not at the pending set.
 */
#include "platform/rtl/Clipboard.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QString>
#include <chrono>
#include <mutex>
#include <thread>

namespace vindral {

namespace {

std::mutex& PortLock() {
  static std::mutex Lock;
  return Lock;
}
TClipboardPort* gPort = nullptr;

}  // namespace

// The lock covers the choice of port, not its use, and the port is not owned here: one that was
// set must outlive all calls through the returned reference. Setting null goes back to the Qt
// clipboard.
TClipboardPort& Clipboard() {
  static TQtClipboard System;
  std::lock_guard<std::mutex> Guard(PortLock());
  return gPort ? *gPort : System;
}

void SetClipboardPort(TClipboardPort* Port) {
  std::lock_guard<std::mutex> Guard(PortLock());
  gPort = Port;
}

unsigned RegisterClipboardFormat(const std::string& Name) {
  static std::mutex Lock;
  static std::map<std::string, unsigned> Ids;
  if (Name.empty()) return 0;
  std::lock_guard<std::mutex> Guard(Lock);
  auto It = Ids.find(Name);
  // Numbers follow the order of registration: the first name gets 0xC000, the second 0xC001, and a
  // repeated name its old number. They hold for this process only, and names differing in case
  // count as different.
  if (It == Ids.end()) It = Ids.emplace(Name, 0xC000u + static_cast<unsigned>(Ids.size())).first;
  return It->second;
}

// ---- QClipboard ---------------------------------------------------------------

struct TQtClipboard::TPending {
  std::unique_ptr<QMimeData> Data;
};

TQtClipboard::TQtClipboard() : FPending(std::make_unique<TPending>()) {}
TQtClipboard::~TQtClipboard() = default;

namespace {
QClipboard* QtClipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
}  // namespace

bool TQtClipboard::Open() {
  for (int Attempt = 0; Attempt < 10; ++Attempt) {
    if (QtClipboard()) return true;
    if (!QCoreApplication::instance()) return false;  // no application will appear meanwhile
    // With an application object but no clipboard yet, ten tries of 20 ms give up after about 200
    // ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void TQtClipboard::Close() {
  QClipboard* Board = QtClipboard();
  QMimeData* AData = FPending->Data.get();
  // Programs of this desktop ask for PNG: a bitmap is offered as one too,
  // as the system clipboard of Windows offers a DIB in other forms.
  if (AData && AData->hasFormat("image/bmp") && !AData->hasFormat("image/png")) {
    const QImage Image = QImage::fromData(AData->data("image/bmp"), "BMP");
    QByteArray Png;
    QBuffer Out(&Png);
    if (!Image.isNull() && Out.open(QIODevice::WriteOnly) && Image.save(&Out, "PNG")) AData->setData("image/png", Png);
  }
  // setMimeData takes ownership, hence release; without a clipboard the reset below deletes the
  // data. With nothing pending the clipboard keeps its content.
  if (Board && FPending->Data) Board->setMimeData(FPending->Data.release());
  FPending->Data.reset();
}

void TQtClipboard::Empty() {
  FPending->Data = std::make_unique<QMimeData>();
}

bool TQtClipboard::SetData(const std::string& Format, const void* Data, size_t Size) {
  if (!FPending->Data) FPending->Data = std::make_unique<QMimeData>();
  FPending->Data->setData(QString::fromStdString(Format),
                          QByteArray(static_cast<const char*>(Data), static_cast<qsizetype>(Size)));
  return true;
}

std::vector<std::string> TQtClipboard::Formats() {
  std::vector<std::string> Result;
  QClipboard* Board = QtClipboard();
  const QMimeData* AData = Board ? Board->mimeData() : nullptr;
  if (AData)
    for (const QString& F : AData->formats()) Result.push_back(F.toStdString());
  return Result;
}

bool TQtClipboard::GetData(const std::string& Format, std::vector<uint8_t>& Data) {
  QClipboard* Board = QtClipboard();
  const QMimeData* AData = Board ? Board->mimeData() : nullptr;
  const QString Name = QString::fromStdString(Format);
  if (!AData || !AData->hasFormat(Name)) return false;
  const QByteArray Bytes = AData->data(Name);
  Data.assign(Bytes.begin(), Bytes.end());
  return true;
}

// ---- in memory ------------------------------------------------------------------

bool TMemoryClipboard::Open() {
  if (Locked || FOpen) return false;
  FOpen = true;
  FEmptied = false;
  ++FOpenCount;
  return true;
}

void TMemoryClipboard::Close() {
  // Open followed by Close changes nothing, while Open, Empty, Close clears the clipboard.
  if (FEmptied) FItems = std::move(FPending);
  FPending.clear();
  FEmptied = false;
  FOpen = false;
}

void TMemoryClipboard::Empty() {
  FPending.clear();
  FEmptied = true;
}

bool TMemoryClipboard::SetData(const std::string& Format, const void* Data, size_t Size) {
  if (RefuseSetData || !FOpen) return false;
  // Without a preceding Empty the current items are the starting point, so adding one format keeps
  // the others. FEmptied then means that FPending replaces FItems on Close.
  if (!FEmptied) {
    FPending = FItems;
    FEmptied = true;
  }
  const auto* P = static_cast<const uint8_t*>(Data);
  FPending[Format] = std::vector<uint8_t>(P, P + Size);
  return true;
}

std::vector<std::string> TMemoryClipboard::Formats() {
  std::vector<std::string> Result;
  for (const auto& [Name, Data] : FItems) Result.push_back(Name);
  return Result;
}

bool TMemoryClipboard::GetData(const std::string& Format, std::vector<uint8_t>& Data) {
  auto It = FItems.find(Format);
  if (It == FItems.end()) return false;
  Data = It->second;
  return true;
}

}  // namespace vindral
