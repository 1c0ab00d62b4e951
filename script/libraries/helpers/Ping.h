#pragma once
// Host names to IPv4 addresses, and one ICMP echo request: through an ICMP
// datagram socket where the system allows it to everyone, else a raw socket
// where the program may open one.

#include <cstdint>
#include <string>
#include <vector>

namespace vindral {

// The first IPv4 address of the host ("" = this computer) in dotted form.
bool ResolveHostAddress(const std::string& Name, std::string& Address);
// Every IPv4 address in the resolver's order; empty and False for none.
bool ResolveHostAddresses(const std::string& Name, std::vector<std::string>& Addresses);
// The round-trip time in milliseconds, -1 when the destination did not
// answer in time (or answered "unreachable"), -2 when no echo can be sent.
int PingAddress(const std::string& Address, uint16_t Timeout);
// As PingAddress after resolving the name; -1 also for an unknown host.
int PingHost(const std::string& Name, uint16_t Timeout);

}  // namespace vindral
