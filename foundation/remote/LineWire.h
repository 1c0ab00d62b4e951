#pragma once
// The framing of the remote-debug connection: text lines ended by CR LF and
// 4-byte big-endian integers over one byte stream, with the TCP helpers both
// ends use. Lines are bounded, so a peer that never sends a line end cannot
// make a reader grow without end.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vindral {

// A failed read or write: the peer closed the connection, a line was too
// long, or the socket failed. The message is the user's text.
class ELineWireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr size_t kMaxWireLineLength = 16384;
inline constexpr const char* kWireLineTooLong = "Max. Zeilenlänge überschritten.";
inline constexpr const char* kWireClosed = "Verbindung getrennt.";

class TLineWire {
 public:
  explicit TLineWire(size_t AMaxLineLength = kMaxWireLineLength) : FMaxLineLength(AMaxLineLength) {}
  virtual ~TLineWire() = default;
  TLineWire(const TLineWire&) = delete;
  TLineWire& operator=(const TLineWire&) = delete;

  // The bytes up to the next LF, one CR before it dropped.
  std::string ReadLn();
  int32_t ReadInteger();
  void WriteLn(std::string_view AText);
  void WriteInteger(int32_t AValue);

 protected:
  // Up to ASize bytes; 0 at the end of the stream.
  virtual size_t ReadSome(char* ABuffer, size_t ASize) = 0;
  virtual void WriteAll(const char* AData, size_t ASize) = 0;

 private:
  bool Fill();
  size_t FMaxLineLength;
  char FBuffer[4096];
  size_t FStart = 0, FEnd = 0;
};

// A connected stream socket; closes it when freed.
class TSocketLineWire : public TLineWire {
 public:
  // Small writes go out at once: each request waits for its reply.
  explicit TSocketLineWire(int AFd);
  ~TSocketLineWire() override;
  int Fd() const { return FFd; }
  // Ends both directions, so that a thread blocked in a read returns.
  void Shutdown();

 protected:
  size_t ReadSome(char* ABuffer, size_t ASize) override;
  void WriteAll(const char* AData, size_t ASize) override;

 private:
  int FFd;
};

// Reads from a fixed text and collects what is written (tests, fuzzers).
class TMemoryLineWire : public TLineWire {
 public:
  explicit TMemoryLineWire(std::string AInput) : FInput(std::move(AInput)) {}
  const std::string& Output() const { return FOutput; }

 protected:
  size_t ReadSome(char* ABuffer, size_t ASize) override;
  void WriteAll(const char* AData, size_t ASize) override { FOutput.append(AData, ASize); }

 private:
  std::string FInput, FOutput;
  size_t FPos = 0;
};

// Connects to Host:Port (an IPv4 or IPv6 address or a host name). A refused
// connect is tried again until ARetryMs have passed, as the peer may just be
// starting. Returns the socket, or -1 with AError set to the user's text.
int ConnectTcp(const std::string& AHost, int APort, int ARetryMs, std::string& AError);
// A listening TCP socket bound to AAddress (empty: 127.0.0.1) and APort
// (0: any free port). Returns -1 with AError set on failure.
int ListenTcp(const std::string& AAddress, int APort, std::string& AError);
// The port a bound socket listens on.
int BoundPort(int AFd);

}  // namespace vindral
