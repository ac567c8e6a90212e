#pragma once

class QTcpSocket;

namespace zv {

// Frees the blocks a connected `socket` keeps for its read and write
// queues once it has used them, when both are empty: Qt keeps one of 16 KB
// for each queue it ever used, a cost each held connection would pay for
// as long as it is open. Does nothing while either queue holds bytes.
void pickReleaseIdleBlocks(QTcpSocket& socket);

}  // namespace zv
