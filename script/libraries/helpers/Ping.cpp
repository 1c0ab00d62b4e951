/*
 * Resolves host names to IPv4 addresses and measures how long an ICMP echo reply takes. The
 * functions that take names go through Resolve, and PingHost hands the first address found to
 * PingAddress, which sends one request and waits. Ping results of 0 or more are milliseconds, -1
 * means no answer or a name not found, and -2 that the request could not be made.
 */
#include "script/libraries/helpers/Ping.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace vindral {

namespace {

// Resolver results: 0 found, else the getaddrinfo code.
int Resolve(const std::string& Name, std::vector<std::string>& Out) {
  Out.clear();
  std::string AHost = Name;
  // An empty name stands for this machine.
  if (AHost.empty()) {
    char ABuf[256] = {};
    if (::gethostname(ABuf, sizeof ABuf - 1) != 0) return EAI_FAIL;
    AHost = ABuf;
  }
  addrinfo AHints{};
  AHints.ai_family = AF_INET;
  AHints.ai_socktype = SOCK_DGRAM;
  addrinfo* AList = nullptr;
  const int R = ::getaddrinfo(AHost.c_str(), nullptr, &AHints, &AList);
  if (R != 0) return R;
  for (addrinfo* P = AList; P; P = P->ai_next) {
    char AText[INET_ADDRSTRLEN] = {};
    const auto* A = reinterpret_cast<const sockaddr_in*>(P->ai_addr);
    if (::inet_ntop(AF_INET, &A->sin_addr, AText, sizeof AText)) {
      // The resolver lists an address once per socket type it was not asked for.
      bool ASeen = false;
      for (const std::string& S : Out) ASeen |= S == AText;
      if (!ASeen) Out.emplace_back(AText);
    }
  }
  ::freeaddrinfo(AList);
  // Success means at least one entry, which lets the callers take front() without a check.
  return Out.empty() ? EAI_NONAME : 0;
}

// The Internet checksum: 16-bit words, high byte first, summed with the carries folded back in,
// then inverted. An odd last byte counts as the high half of a word.
uint16_t Checksum(const unsigned char* P, size_t N) {
  uint32_t ASum = 0;
  for (size_t I = 0; I + 1 < N; I += 2) ASum += uint32_t(P[I] << 8 | P[I + 1]);
  if (N & 1) ASum += uint32_t(P[N - 1] << 8);
  while (ASum >> 16) ASum = (ASum & 0xFFFF) + (ASum >> 16);
  return uint16_t(~ASum);
}

}  // namespace

bool ResolveHostAddress(const std::string& Name, std::string& Address) {
  std::vector<std::string> AAll;
  Address.clear();
  if (Resolve(Name, AAll) != 0) return false;
  Address = AAll.front();
  return true;
}

bool ResolveHostAddresses(const std::string& Name, std::vector<std::string>& Addresses) {
  return Resolve(Name, Addresses) == 0;
}

int PingAddress(const std::string& Address, uint16_t Timeout) {
  sockaddr_in ATo{};
  ATo.sin_family = AF_INET;
  if (::inet_pton(AF_INET, Address.c_str(), &ATo.sin_addr) != 1) return -2;
  bool ARaw = false;
  // The ICMP datagram socket comes first, as it needs no root where the system permits it; the raw
  // socket usually needs privileges.
  int S = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (S < 0) {
    S = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    ARaw = true;
  }
  if (S < 0) return -2;
  static uint16_t ASequence = 0;
  const uint16_t ASeq = ++ASequence;
  const uint16_t AId = uint16_t(::getpid());
  unsigned char APacket[8] = {ICMP_ECHO, 0, 0, 0, uint8_t(AId >> 8), uint8_t(AId), uint8_t(ASeq >> 8), uint8_t(ASeq)};
  // Summed while its own field is still 0. With id 1 and sequence 1 the words 0800, 0000, 0001 and
  // 0001 add up to 0802, so F7FD is sent.
  const uint16_t ASum = Checksum(APacket, sizeof APacket);
  APacket[2] = uint8_t(ASum >> 8);
  APacket[3] = uint8_t(ASum);
  const auto AStart = std::chrono::steady_clock::now();
  if (::sendto(S, APacket, sizeof APacket, 0, reinterpret_cast<sockaddr*>(&ATo), sizeof ATo) < 0) {
    ::close(S);
    return -2;
  }
  int AResult = -1;
  const auto AEnd = AStart + std::chrono::milliseconds(Timeout);
  // At most three replies are looked at, as the system's echo helper keeps three.
  for (int AReplies = 0; AReplies < 3;) {
    // The time left is worked out again in each round, so packets passed over do not lengthen the
    // wait; a Timeout of 0 gives -1 without waiting.
    const auto ALeft = std::chrono::duration_cast<std::chrono::milliseconds>(AEnd - std::chrono::steady_clock::now());
    if (ALeft.count() <= 0) break;
    pollfd P{S, POLLIN, 0};
    if (::poll(&P, 1, int(ALeft.count())) <= 0) break;
    unsigned char ABuf[1500];
    sockaddr_in AFrom{};
    socklen_t ALen = sizeof AFrom;
    const ssize_t N = ::recvfrom(S, ABuf, sizeof ABuf, 0, reinterpret_cast<sockaddr*>(&AFrom), &ALen);
    if (N <= 0) continue;
    size_t AAt = 0;
    if (ARaw) {
      // A raw socket hands over the IP header as well; it sees every ICMP
      // message of the machine, so only ours count.
      AAt = size_t(ABuf[0] & 0x0F) * 4;
      // The low four bits of the first byte give the IP header's length in 4-byte words: 5 means
      // 20 bytes, so 28 are needed to hold the ICMP header too.
      if (size_t(N) < AAt + 8) continue;
      if (ABuf[AAt] == ICMP_ECHO) continue;  // our own request on the loopback
      // Other ICMP messages, such as unreachable reports, pass this test and use up one of the
      // three replies.
      if (ABuf[AAt] == ICMP_ECHOREPLY && (ABuf[AAt + 4] << 8 | ABuf[AAt + 5]) != AId) continue;
    } else if (size_t(N) < 8) {
      continue;
    }
    ++AReplies;
    // A late reply to an earlier request carries another sequence number and is counted but not
    // taken. The identifier is compared for raw sockets alone, since Linux puts its own into
    // datagram requests.
    if (ABuf[AAt] == ICMP_ECHOREPLY && (ABuf[AAt + 6] << 8 | ABuf[AAt + 7]) == ASeq) {
      AResult =
          int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - AStart).count());
      break;
    }
  }
  ::close(S);
  return AResult;
}

int PingHost(const std::string& Name, uint16_t Timeout) {
  std::vector<std::string> AAll;
  const int R = Resolve(Name, AAll);
  if (R == 0) return PingAddress(AAll.front(), Timeout);
  // A name that does not resolve counts as no answer; other resolver failures give -2.
  return R == EAI_NONAME || R == EAI_AGAIN || R == EAI_NODATA ? -1 : -2;
}

}  // namespace vindral
