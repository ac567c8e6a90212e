#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "pick/pick_server_live_fixture.h"
#include "service/pick_server/transport/pick_heap_return.h"

namespace zv {
namespace {

// Freed memory the heap cannot give back from its top: one block in 64
// stays, as a few sockets outlive a flood's thousands.
TEST(PickHeapReturn, FreedPagesAmongLiveBlocksGoBackSoonAfterConnectionsEnd) {
  constexpr size_t kBlock = 1024;
  constexpr int kBlocks = 96 * 1024;
  std::vector<char*> blocks(kBlocks);
  for (char*& b : blocks) {
    b = static_cast<char*>(std::malloc(kBlock));
    ASSERT_NE(b, nullptr);
    std::memset(b, 0x5a, kBlock);
  }
  for (int i = 0; i < kBlocks; ++i) {
    if (i % 64 != 63) std::free(std::exchange(blocks[i], nullptr));
  }
  const qint64 before = residentBytes();
  pickReturnFreedHeapSoon();
  // Not within the call: it may come from a socket's own signal.
  EXPECT_GT(residentBytes(), before - qint64(8) * 1024 * 1024);
  const qint64 freed = qint64(kBlocks) * kBlock * 63 / 64;
  qint64 after = before;
  for (int waited = 0; waited < 5000 && before - after < freed / 2; waited += 100) {
    QTest::qWait(100);
    after = residentBytes();
  }
  EXPECT_GE(before - after, freed / 2) << "resident " << before / 1e6 << " MB, then " << after / 1e6 << " MB";
  for (char* b : blocks) std::free(b);
}

}  // namespace
}  // namespace zv
