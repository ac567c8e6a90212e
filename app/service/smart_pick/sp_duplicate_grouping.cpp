#include "service/smart_pick/sp_duplicate_grouping.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <vector>

namespace zv {

namespace {

int findRoot(std::vector<int>& parent, int i) {
  int root = i;
  while (parent[root] != root) root = parent[root];
  while (parent[i] != root) {
    const int next = parent[i];
    parent[i] = root;
    i = next;
  }
  return root;
}

int issueCount(const SpDupAnalyzed& a) {
  return int(a.closedEye) + int(a.blur) + int(a.overexposure) + int(a.underexposure);
}

}  // namespace

int spDupMaxHamming(SpDuplicateSimilarity similarity) {
  switch (similarity) {
    case SpDuplicateSimilarity::duplicate: return 6;
    case SpDuplicateSimilarity::standard: return 9;
    case SpDuplicateSimilarity::similar: return 14;
  }
  return 6;
}

QList<std::pair<qint64, bool>> spDuplicateFlags(int maxDistance, const QList<SpDupAnalyzed>& analysed) {
  QList<std::pair<qint64, bool>> writes;
  const int n = static_cast<int>(analysed.size());
  if (n == 0) return writes;
  std::vector<int> parent(static_cast<std::size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  std::vector<quint64> hashes(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) hashes[static_cast<std::size_t>(i)] = analysed[i].hash;

  for (int i = 0; i < n; ++i) {
    const quint64 hi = hashes[static_cast<std::size_t>(i)];
    if (hi == 0) continue;
    for (int j = i + 1; j < n; ++j) {
      const quint64 hj = hashes[static_cast<std::size_t>(j)];
      if (hj == 0 || std::popcount(hi ^ hj) > maxDistance) continue;
      const int ri = findRoot(parent, i);
      const int rj = findRoot(parent, j);
      if (ri != rj) parent[static_cast<std::size_t>(ri)] = rj;
    }
  }

  // Members by root, roots in the order of their first member.
  std::vector<std::vector<int>> groups;
  std::vector<int> groupOfRoot(static_cast<std::size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    int& g = groupOfRoot[static_cast<std::size_t>(findRoot(parent, i))];
    if (g < 0) {
      g = static_cast<int>(groups.size());
      groups.emplace_back();
    }
    groups[static_cast<std::size_t>(g)].push_back(i);
  }

  writes.reserve(n);
  for (std::vector<int>& group : groups) {
    std::sort(group.begin(), group.end(), [&](int a, int b) {
      const int ia = issueCount(analysed[a]), ib = issueCount(analysed[b]);
      return ia != ib ? ia < ib : analysed[a].imageId < analysed[b].imageId;
    });
    for (std::size_t k = 0; k < group.size(); ++k) writes.append({analysed[group[k]].imageId, k > 0});
  }
  return writes;
}

}  // namespace zv
