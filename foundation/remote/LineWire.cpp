/*
 * Carries text lines and four-byte integers over a byte stream, and opens the TCP sockets for it.
 * ReadLn and ReadInteger share one buffer that Fill renews through the virtual ReadSome, so both
 * can be mixed as long as the order matches the peer's writes. The write methods build the whole
 * message and hand it to WriteAll. Wire failures throw ELineWireError, while the connect and
 * listen helpers return -1 with a text.
 */
#include "foundation/remote/LineWire.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace vindral {

namespace {

std::string SocketErrorText(int AErr) {
  return "Socket-Fehler # " + std::to_string(AErr) + "\r\n" + std::strerror(AErr);
}

}  // namespace

// Overwrites the buffer, so call it only when FStart has reached FEnd. False means the end of the
// stream.
bool TLineWire::Fill() {
  FStart = 0;
  FEnd = ReadSome(FBuffer, sizeof FBuffer);
  return FEnd > 0;
}

// A line may span several fills, each round taking the bytes up to the LF or the buffer's end. If
// the stream ends before an LF, the partial line is dropped and the call throws.
std::string TLineWire::ReadLn() {
  std::string ALine;
  for (;;) {
    if (FStart == FEnd && !Fill()) throw ELineWireError(kWireClosed);
    const char* From = FBuffer + FStart;
    const void* Lf = std::memchr(From, '\n', FEnd - FStart);
    const size_t ATake = Lf ? size_t(static_cast<const char*>(Lf) - From) : FEnd - FStart;
    // One more byte than the limit may be the CR before the LF.
    if (ALine.size() + ATake > FMaxLineLength + 1) throw ELineWireError(kWireLineTooLong);
    ALine.append(From, ATake);
    FStart += ATake;
    if (Lf) {
      ++FStart;
      if (!ALine.empty() && ALine.back() == '\r') ALine.pop_back();
      // With a limit of 16384, a line of 16385 bytes passes the first check; it fits only if its
      // last byte was the CR just removed.
      if (ALine.size() > FMaxLineLength) throw ELineWireError(kWireLineTooLong);
      return ALine;
    }
  }
}

// Fetched byte by byte because the integer may straddle two fills. FF FF FF FE gives -2.
int32_t TLineWire::ReadInteger() {
  uint8_t ABytes[4];
  for (uint8_t& B : ABytes) {
    if (FStart == FEnd && !Fill()) throw ELineWireError(kWireClosed);
    B = uint8_t(FBuffer[FStart++]);
  }
  return int32_t(uint32_t(ABytes[0]) << 24 | uint32_t(ABytes[1]) << 16 | uint32_t(ABytes[2]) << 8 | ABytes[3]);
}

// Text and line end go out in one write, so that with TCP_NODELAY they are not sent as two small
// packets. An LF inside AText would end the line early for the reader.
void TLineWire::WriteLn(std::string_view AText) {
  std::string ALine;
  ALine.reserve(AText.size() + 2);
  ALine.append(AText);
  ALine += "\r\n";
  WriteAll(ALine.data(), ALine.size());
}

void TLineWire::WriteInteger(int32_t AValue) {
  const uint32_t V = uint32_t(AValue);
  const char ABytes[4] = {char(V >> 24), char(V >> 16), char(V >> 8), char(V)};
  WriteAll(ABytes, 4);
}

// Takes ownership of AFd, which the destructor closes.
TSocketLineWire::TSocketLineWire(int AFd) : FFd(AFd) {
  const int One = 1;
  ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
}

TSocketLineWire::~TSocketLineWire() {
  if (FFd >= 0) ::close(FFd);
}

// The descriptor stays open until destruction, so its number cannot be reused while another thread
// is still in recv.
void TSocketLineWire::Shutdown() {
  if (FFd >= 0) ::shutdown(FFd, SHUT_RDWR);
}

size_t TSocketLineWire::ReadSome(char* ABuffer, size_t ASize) {
  for (;;) {
    const ssize_t N = ::recv(FFd, ABuffer, ASize, 0);
    if (N >= 0) return size_t(N);
    if (errno == EINTR) continue;
    // A reset by the peer is a closed connection to the user as well.
    if (errno == ECONNRESET || errno == ENOTCONN || errno == EPIPE) return 0;
    throw ELineWireError(SocketErrorText(errno));
  }
}

void TSocketLineWire::WriteAll(const char* AData, size_t ASize) {
  while (ASize > 0) {
    // send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // EPIPE instead of a SIGPIPE that would end the process.
    const ssize_t N = ::send(FFd, AData, ASize, MSG_NOSIGNAL);
    if (N < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE || errno == ECONNRESET) throw ELineWireError(kWireClosed);
      throw ELineWireError(SocketErrorText(errno));
    }
    AData += N;
    ASize -= size_t(N);
  }
}

size_t TMemoryLineWire::ReadSome(char* ABuffer, size_t ASize) {
  const size_t N = std::min(ASize, FInput.size() - FPos);
  std::memcpy(ABuffer, FInput.data() + FPos, N);
  FPos += N;
  return N;
}

int ConnectTcp(const std::string& AHost, int APort, int ARetryMs, std::string& AError) {
  addrinfo AHints{};
  AHints.ai_family = AF_UNSPEC;
  AHints.ai_socktype = SOCK_STREAM;
  addrinfo* AList = nullptr;
  const std::string APortText = std::to_string(APort);
  if (const int Rc = ::getaddrinfo(AHost.c_str(), APortText.c_str(), &AHints, &AList); Rc != 0) {
    AError = "Socket-Fehler # 11001\r\n" + std::string(::gai_strerror(Rc));
    return -1;
  }
  const auto ADeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ARetryMs);
  int AErr = 0;
  for (;;) {
    for (addrinfo* A = AList; A; A = A->ai_next) {
      // Each attempt gets a fresh socket, as one whose connect failed cannot be relied on for
      // another try.
      const int Fd = ::socket(A->ai_family, A->ai_socktype | SOCK_CLOEXEC, A->ai_protocol);
      if (Fd < 0) {
        AErr = errno;
        continue;
      }
      if (::connect(Fd, A->ai_addr, A->ai_addrlen) == 0) {
        ::freeaddrinfo(AList);
        return Fd;
      }
      // Saved before close, which may change errno.
      AErr = errno;
      ::close(Fd);
    }
    // Only the last failure of a round decides. With ARetryMs 250 and immediate refusals, rounds
    // start at about 0, 100, 200 and 300 ms; with 0 there is just one.
    if (AErr != ECONNREFUSED || std::chrono::steady_clock::now() >= ADeadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::freeaddrinfo(AList);
  AError = SocketErrorText(AErr);
  return -1;
}

int ListenTcp(const std::string& AAddress, int APort, std::string& AError) {
  addrinfo AHints{};
  AHints.ai_family = AF_UNSPEC;
  AHints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICHOST refuses host names, so AAddress must be a literal address and no name lookup
  // takes place.
  AHints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  addrinfo* AList = nullptr;
  const std::string AHost = AAddress.empty() ? "127.0.0.1" : AAddress;
  const std::string APortText = std::to_string(APort);
  if (const int Rc = ::getaddrinfo(AHost.c_str(), APortText.c_str(), &AHints, &AList); Rc != 0) {
    AError = "Socket-Fehler # 11001\r\n" + std::string(::gai_strerror(Rc));
    return -1;
  }
  int AErr = 0;
  for (addrinfo* A = AList; A; A = A->ai_next) {
    const int Fd = ::socket(A->ai_family, A->ai_socktype | SOCK_CLOEXEC, A->ai_protocol);
    if (Fd < 0) {
      AErr = errno;
      continue;
    }
    // Must be set before bind, so that a restarted listener can take the port while old
    // connections are in TIME_WAIT.
    const int One = 1;
    ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
    if (::bind(Fd, A->ai_addr, A->ai_addrlen) == 0 && ::listen(Fd, 16) == 0) {
      ::freeaddrinfo(AList);
      return Fd;
    }
    AErr = errno;
    ::close(Fd);
  }
  ::freeaddrinfo(AList);
  AError = SocketErrorText(AErr);
  return -1;
}

// Tells which port the system chose after ListenTcp was given 0. The storage type has room for
// either address family.
int BoundPort(int AFd) {
  sockaddr_storage AAddr{};
  socklen_t ALen = sizeof AAddr;
  if (::getsockname(AFd, reinterpret_cast<sockaddr*>(&AAddr), &ALen) != 0) return -1;
  if (AAddr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&AAddr)->sin_port);
  if (AAddr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&AAddr)->sin6_port);
  return -1;
}

}  // namespace vindral
