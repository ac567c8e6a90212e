/*
 * Picks the IPv6 address that guest links name and the key a guest's connections are counted
 * under. Addresses come from the real interfaces or a lister set by tests, pass the global unicast
 * filter, and the lowest by text wins. A failed read is reported apart from an empty result, so
 * callers can keep what they knew.
 */
#include "service/pick_server/transport/ipv6_address.h"

#include <QNetworkInterface>

#include <algorithm>
#include <stdexcept>

namespace zv {

namespace {

NetworkAddressLister& listerSlot() {
  static NetworkAddressLister lister;
  return lister;
}

QList<QHostAddress> interfaceAddresses() {
  QList<QHostAddress> out;
  const auto interfaces = QNetworkInterface::allInterfaces();
  // Every machine has its loopback interface: none at all means they could
  // not be read (out of descriptors, say).
  if (interfaces.isEmpty()) throw std::runtime_error("network interfaces unreadable");
  for (const QNetworkInterface& iface : interfaces) {
    if (iface.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) out << entry.ip();
  }
  return out;
}

}  // namespace

bool isGlobalUnicastIpv6ForQr(const QHostAddress& address) {
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return false;
  // The scope is dropped on a copy: "::1%lo" would otherwise not equal "::1" and would pass as
  // global.
  QHostAddress plain = address;
  plain.setScopeId(QString());
  const QString text = plain.toString().toLower();
  return text != QLatin1String("::1") && !text.startsWith(QLatin1String("fe80:")) &&
         !text.startsWith(QLatin1String("fc")) && !text.startsWith(QLatin1String("fd"));
}

void setNetworkAddressListerForTesting(NetworkAddressLister lister) { listerSlot() = std::move(lister); }

PickGlobalIpv6 pickCheckGlobalIpv6() {
  QList<QHostAddress> all;
  try {
    all = listerSlot() ? listerSlot()() : interfaceAddresses();
  } catch (...) {
    return {};
  }
  QList<QHostAddress> kept;
  for (const QHostAddress& a : all) {
    if (isGlobalUnicastIpv6ForQr(a)) kept << a;
  }
  if (kept.isEmpty()) return {true, std::nullopt};
  // Sorting makes the choice independent of the order interfaces are listed in. It compares text,
  // not numbers: an address ending in "::10" comes before one ending in "::9".
  std::sort(kept.begin(), kept.end(),
            [](const QHostAddress& a, const QHostAddress& b) { return a.toString() < b.toString(); });
  return {true, kept.first()};
}

std::optional<QHostAddress> pickPreferredGlobalIpv6() { return pickCheckGlobalIpv6().address; }

QString pickGuestKey(const QHostAddress& peer) {
  bool mapped = false;
  const quint32 v4 = peer.toIPv4Address(&mapped);
  if (mapped) return QHostAddress(v4).toString();
  if (peer.protocol() != QAbstractSocket::IPv6Protocol) return peer.toString();
  Q_IPV6ADDR bytes = peer.toIPv6Address();
  // Clears the low 64 bits, so that "::1" and "::2" share the key "::/64".
  for (int i = 8; i < 16; ++i) bytes[i] = 0;
  return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

}  // namespace zv
