// The stand-in's reachability test of a machine: it connects to the
// address and port it is given, as the real service does from outside.
#pragma once

#include <QHostAddress>
#include <QString>

#include <functional>

namespace zv::standin {

struct ReachabilityOutcome {
  bool reachable = false;
  qint64 latencyMs = 0;
  QString error;  // why not, when not reachable: the text the program shows after "IPv6"
};

// Tries a TCP connection to [address]:[port] and calls `done` once, on the
// calling thread's event loop, when it is made, refused or `timeoutMs` ran
// out. An address that is no IPv6 address or a port outside 1..65535 is
// answered unreachable at once.
void probeTcpReachability(const QString& address, const QString& port, int timeoutMs,
                          std::function<void(const ReachabilityOutcome&)> done);

}  // namespace zv::standin
