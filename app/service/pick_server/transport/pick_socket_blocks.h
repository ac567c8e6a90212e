#pragma once

class QTcpSocket;

namespace zv {

// Frees the blocks a connected `socket` keeps for its read and write
// queues once it has used them, when both are empty: Qt keeps one of 16 KB
// for each queue it ever used, a cost each held connection would pay for
// as long as it is open. Does nothing while either queue holds bytes.
void pickReleaseIdleBlocks(QTcpSocket& socket);

// The same for a socket its guest ended, about to be freed: the read that
// found the end took a block of its own, which thousands of connections
// ending at once would each hold until the loop comes to free them. Bytes
// it still holds unread or unwritten stay.
void pickReleaseEndedBlocks(QTcpSocket& socket);

}  // namespace zv
