#pragma once
// The wake-on-LAN magic packet: six bytes $FF and the adapter address
// sixteen times, sent as a UDP broadcast to port 9.

#include <cstdint>
#include <string>

namespace vindral {

// The 102 bytes for an address of twelve hexadecimal digits ("-" and ":"
// anywhere are dropped, characters after the twelfth ignored); False for a
// text that gives no address.
bool MagicPacket(const std::string& MACAddress, std::string& Packet);

struct TWakeupTarget {
  std::string Host = "255.255.255.255";
  uint16_t Port = 9;
};
// Where the packets go; tests send them to a listener of their own.
void SetWakeupTarget(const TWakeupTarget& ATarget);

bool SendMagicPacket(const std::string& MACAddress);

}  // namespace vindral
