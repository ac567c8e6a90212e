#pragma once

namespace zv {

// A browser opens this many HTTP connections to one server at most (six
// is the common limit), with room for a second page.
inline constexpr int kPickBrowserConnections = 8;

// What the system may hold of one HTTP connection's output, bounded where
// a guest holds more than a browser would or the server is under pressure:
// a connection accepted while its key holds `kPickBrowserConnections` or
// more on the port, or past half the total, gets a send buffer for
// `shareBytes` of output, the share this program counts for it (the system
// charges twice that, with its buffers' overhead). Left alone, the system
// grows each buffer to megabytes for a guest that reads a kilobyte now and
// then; a customer's own connections keep that, as his downloads over a
// long path need it. Whether it bounded it.
bool pickBoundSendBufferWhenCrowded(int descriptor, int openOfKey, int open, int total, int shareBytes);

}  // namespace zv
