/*
 * Builds a wake-up packet from an adapter address given as text and sends it as one UDP datagram
 * to a target shared by the whole program, which SetWakeupTarget replaces for later packets.
 */
#include "script/libraries/helpers/LANWakeup.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vindral {

namespace {

TWakeupTarget& Target() {
  static TWakeupTarget ATarget;
  return ATarget;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

}  // namespace

bool MagicPacket(const std::string& MACAddress, std::string& Packet) {
  std::string ADigits;
  for (char C : MACAddress)
    if (C != '-' && C != ':') ADigits += C;
  if (ADigits.size() < 12) return false;
  std::string AAddress;
  for (size_t I = 0; I < 6; ++I) {
    const int H = HexDigit(ADigits[2 * I]), L = HexDigit(ADigits[2 * I + 1]);
    // Packet is still untouched here, so a bad address leaves the caller's text as it was.
    if (H < 0 || L < 0) return false;
    // Two digits make one byte: "1A" gives 1 << 4 | 10 = 26.
    AAddress += char(H << 4 | L);
  }
  Packet.assign(6, char(0xFF));
  for (int I = 0; I < 16; ++I) Packet += AAddress;
  return true;
}

void SetWakeupTarget(const TWakeupTarget& ATarget) {
  Target() = ATarget;
}

bool SendMagicPacket(const std::string& MACAddress) {
  std::string APacket;
  if (!MagicPacket(MACAddress, APacket)) return false;
  sockaddr_in ATo{};
  ATo.sin_family = AF_INET;
  ATo.sin_port = htons(Target().Port);
  // The host must be a dotted IPv4 address; a name is not resolved and gives False.
  if (::inet_pton(AF_INET, Target().Host.c_str(), &ATo.sin_addr) != 1) return false;
  const int S = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (S < 0) return false;
  // The system refuses to send to a broadcast address without this option.
  const int AOn = 1;
  ::setsockopt(S, SOL_SOCKET, SO_BROADCAST, &AOn, sizeof AOn);
  // True says only that the datagram was handed over; UDP brings no word of its arrival.
  const bool AOk = ::sendto(S, APacket.data(), APacket.size(), 0, reinterpret_cast<sockaddr*>(&ATo), sizeof ATo) ==
                   ssize_t(APacket.size());
  ::close(S);
  return AOk;
}

}  // namespace vindral
