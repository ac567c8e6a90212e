#pragma once

#include <QHostAddress>
#include <QList>

#include <functional>
#include <optional>

namespace zv {

// A global unicast IPv6 address a guest link may name: IPv6, and its text in
// lower case neither "::1" nor beginning with "fe80:", "fc" or "fd".
bool isGlobalUnicastIpv6ForQr(const QHostAddress& address);

// The machine's addresses; tests and a network namespace stand in for the
// real interfaces through this seam. A lister that throws could not read
// them (no socket, no memory): that is not the same as having none.
using NetworkAddressLister = std::function<QList<QHostAddress>()>;
void setNetworkAddressListerForTesting(NetworkAddressLister lister);  // empty: the real interfaces

// The kept addresses' lowest text in code-unit order, or none; `read`:
// whether the machine's addresses could be read at all.
struct PickGlobalIpv6 {
  bool read = false;
  std::optional<QHostAddress> address;
};
PickGlobalIpv6 pickCheckGlobalIpv6();
// The same, none when they could not be read.
std::optional<QHostAddress> pickPreferredGlobalIpv6();

// Whom a guest's connection counts against: its address for IPv4 (an
// IPv4-mapped IPv6 address is the IPv4 address it maps), its /64 for IPv6,
// since one machine there holds a whole /64 and may use any address of it.
QString pickGuestKey(const QHostAddress& peer);

}  // namespace zv
