#include "service/smart_pick/sp_duplicate_grouping.h"

#include <gtest/gtest.h>

#include <QMap>

namespace zv {
namespace {

QMap<qint64, bool> flagsOf(int maxDistance, const QList<SpDupAnalyzed>& analysed) {
  QMap<qint64, bool> out;
  for (const auto& [id, flag] : spDuplicateFlags(maxDistance, analysed)) {
    EXPECT_FALSE(out.contains(id)) << "photo " << id << " written twice";
    out.insert(id, flag);
  }
  return out;
}

quint64 lowBits(int n) { return n >= 64 ? ~0ULL : (1ULL << n) - 1; }

TEST(SpDuplicateGrouping, DistancesGroupAtTheirLevelOnly) {
  using S = SpDuplicateSimilarity;
  const quint64 base = 0xF0F0F0F000000000ULL;  // highest bit set
  const struct {
    int bits;
    bool duplicate, standard, similar;
  } cases[] = {{6, true, true, true}, {7, false, true, true}, {9, false, true, true},
               {10, false, false, true}, {14, false, false, true}, {15, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    const QList<SpDupAnalyzed> pair{{1, base}, {2, base ^ lowBits(c.bits)}};
    EXPECT_EQ(flagsOf(spDupMaxHamming(S::duplicate), pair).value(2), c.duplicate);
    EXPECT_EQ(flagsOf(spDupMaxHamming(S::standard), pair).value(2), c.standard);
    EXPECT_EQ(flagsOf(spDupMaxHamming(S::similar), pair).value(2), c.similar);
    EXPECT_FALSE(flagsOf(14, pair).value(1));
  }
}

TEST(SpDuplicateGrouping, GroupsAreTransitiveAndKeepTheCleanestLowestId) {
  // 5 bits apart twice in a row, 10 bits end to end: one group.
  const quint64 a = 0x1234ULL << 20;
  const quint64 b = a ^ 0x1FULL;
  const quint64 c = b ^ (0x1FULL << 40);
  QMap<qint64, bool> f = flagsOf(6, {{7, a}, {4, b}, {9, c}});
  EXPECT_EQ(f, (QMap<qint64, bool>{{4, false}, {7, true}, {9, true}}));

  // Closed eyes (3) against no issue (8): 8 stays.
  SpDupAnalyzed closed{3, a};
  closed.closedEye = true;
  f = flagsOf(6, {closed, {8, a}});
  EXPECT_EQ(f, (QMap<qint64, bool>{{3, true}, {8, false}}));
  // Two without issues: the lower id stays.
  f = flagsOf(6, {{12, a}, {5, a}});
  EXPECT_EQ(f, (QMap<qint64, bool>{{5, false}, {12, true}}));

  // No hash: never grouped, even with another photo without one.
  f = flagsOf(64, {{1, 0}, {2, 0}, {3, a}});
  EXPECT_EQ(f, (QMap<qint64, bool>{{1, false}, {2, false}, {3, false}}));

  // One photo: one write, unmarked; none: nothing.
  EXPECT_EQ(spDuplicateFlags(6, {{42, a}}), (QList<std::pair<qint64, bool>>{{42, false}}));
  EXPECT_TRUE(spDuplicateFlags(6, {}).isEmpty());
}

TEST(SpDuplicateGrouping, WritesComeGroupByGroupInFirstMemberOrderSortedWithinEach) {
  const quint64 x = 0xAAAAAAAAAAAAAAAAULL, y = 0x5555555555555555ULL;
  SpDupAnalyzed blurred{2, x};
  blurred.blur = true;
  const QList<std::pair<qint64, bool>> writes = spDuplicateFlags(6, {blurred, {20, y}, {9, x}, {1, y}});
  EXPECT_EQ(writes, (QList<std::pair<qint64, bool>>{{9, false}, {2, true}, {1, false}, {20, true}}));
}

}  // namespace
}  // namespace zv
