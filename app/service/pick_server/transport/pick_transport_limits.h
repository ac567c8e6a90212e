#pragma once

namespace zv {

// What one guest may send and hold on the pick server's two ports, checked
// before anything is buffered. Tests shorten the timeouts.
struct PickTransportLimits {
  int requestLineBytes = 8 * 1024;  // method, URI and version; past it 414
  int headerLineBytes = 8 * 1024;   // one header line; past it 431
  int headerBytes = 64 * 1024;      // all header lines; past it 431
  int headerCount = 100;            // header lines; past it 431
  int headerTimeoutMs = 10'000;     // from a request's first byte to its blank line; then 408
  int idleTimeoutMs = 60'000;       // no byte either way on an open connection
  int handshakeTimeoutMs = 10'000;  // from accepting a WebSocket connection to its upgrade
  int connectionsPerAddress = 96;   // open at once from one guest key (an IPv4 address, an IPv6 /64), on each port
  int totalConnections = 0;         // open at once on both ports; 0: from the descriptor limit
  // When the total is reached, a WebSocket that sent no message for this
  // long, or an answer its guest left standing unread this long, may be
  // closed to make room.
  int reusableAfterMs = 5'000;
  // Connections the system completes before this program accepts them: past
  // it a burst drops guests' openings, and each retries a second later. A
  // flood that opens again at once when refused fills any queue the loop
  // drains slower than it comes; a longer one only holds a newcomer behind
  // more of it.
  int listenBacklog = 1024;
  // What one connection may hold of output the guest has not taken: past
  // it nothing more of it is read or answered until it drains, and it is
  // dropped once none of it leaves for the drain timeout.
  int outputBytes = 256 * 1024;
  int drainTimeoutMs = 5'000;
  // What all connections together may hold so: past it each one's share is
  // this over the connections holding any (never below the floor), so that
  // thousands of guests reading nothing hold this much and not thousands of
  // caps.
  int outputBudgetBytes = 32 * 1024 * 1024;
  int outputFloorBytes = 4 * 1024;
  // What the system may hold queued for all connections together: past
  // it each bounded connection's part is this over the connections open
  // (see pickSendBound), never below the floor. A slow reader's part is
  // also what it may take between two looks of the output watch.
  int systemSendBudgetBytes = 16 * 1024 * 1024;
  int systemSendFloorBytes = 2 * 1024;
  // The slowest a guest may take what it is sent: while output waits for
  // it, each span of the grace must move this many bytes a second, or the
  // connection is closed, whatever the total. A slow but honest link takes
  // tens of kilobytes a second; a stranger holding a slot by reading a
  // kilobyte now and then does not.
  int minRateBytesPerSecond = 768;
  int minRateGraceMs = 5'000;

  // The most a connection buffers of a request's head.
  int headBufferBytes() const { return requestLineBytes + headerBytes + 4; }
};

}  // namespace zv
